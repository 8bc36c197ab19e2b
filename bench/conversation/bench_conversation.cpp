// Figures for the open chat's message list: building the model for a chat of 1,000, 10,000 and
// 100,000 messages; the UI-thread cost of one arriving message (the state's change up to the
// model's row signals), next to the state's own share of it; and the resident memory that a
// chat of 1,000 messages adds, arriving one by one with the model attached.
// Prints figures; asserts nothing.
//
// Run: build/bench/conversation/bench_conversation [runs]

#include "conversation/timeline/timeline_model.h"
#include "core/app_state.h"
#include "support/memory_stores.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace kestalunid;
using kestalunid::conversation::TimelineModel;

namespace {

const Timestamp kStart = Timestamp::fromDateTime(QDateTime(QDate(2024, 3, 1), QTime(8, 0)));

ChatMessage message(int i)
{
    ChatMessage m;
    m.id = QStringLiteral("m%1").arg(i);
    m.clientId = QStringLiteral("k%1").arg(i);
    m.chatId = QStringLiteral("c1");
    m.senderId = i % 3 ? QStringLiteral("u2") : QStringLiteral("u1");
    m.sender.id = m.senderId;
    m.sender.displayName = i % 3 ? QStringLiteral("Пётр") : QStringLiteral("Анна");
    m.text = QStringLiteral("Сообщение номер %1, обычной длины для переписки: https://example.test/%1").arg(i);
    m.createdAt = Timestamp::fromMicros(kStart.micros() + qint64(i) * 37 * 1000000);
    return m;
}

std::unique_ptr<AppState> stateWith(int messages)
{
    auto state = std::make_unique<AppState>(AppConfig{QStringLiteral("https://127.0.0.1:1/api/v1")},
                                            PlatformServices{std::make_shared<testing::MemorySecureStore>(),
                                                             std::make_shared<testing::MemoryPreferences>()});
    for (int i = 0; i < messages; ++i)
        state->_upsertMessage(message(i));
    return state;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values.at(values.size() / 2);
}

qint64 residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::printf("conversation list model, median of %d runs (incoming: of 50 messages per run)\n", runs);
    std::printf("%10s %14s %16s %16s %14s\n", "messages", "build ms", "incoming us", "state only us", "model us");

    for (int size : {1000, 10000, 100000}) {
        std::vector<double> builds;
        std::vector<double> withModel;
        std::vector<double> stateOnly;
        for (int run = 0; run < runs; ++run) {
            std::unique_ptr<AppState> state = stateWith(size);
            int next = size;

            // The state's own share: the same arrival with nobody listening.
            for (int k = 0; k < 50; ++k) {
                QElapsedTimer clock;
                clock.start();
                state->_applyArrivedMessage(message(next++));
                stateOnly.push_back(clock.nsecsElapsed() / 1000.0);
            }

            TimelineModel model;
            QElapsedTimer build;
            build.start();
            model.setChatId(QStringLiteral("c1"));
            model.setAppState(state.get());
            builds.push_back(build.nsecsElapsed() / 1e6);

            int inserted = 0;
            QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model, [&inserted] { ++inserted; });
            for (int k = 0; k < 50; ++k) {
                QElapsedTimer clock;
                clock.start();
                state->_applyArrivedMessage(message(next++));
                withModel.push_back(clock.nsecsElapsed() / 1000.0);
            }
            if (inserted != 50 || model.rowCount() != next)
                std::printf("  (unexpected: %d inserts, %d rows)\n", inserted, model.rowCount());
        }
        const double total = median(withModel);
        const double own = median(stateOnly);
        std::printf("%10d %14.2f %16.1f %16.1f %14.1f\n", size, median(builds), total, own, total - own);
    }

    // Memory: a chat of 1,000 messages arriving one by one with the model attached.
    {
        malloc_trim(0);
        std::unique_ptr<AppState> state = stateWith(0);
        TimelineModel model;
        model.setChatId(QStringLiteral("c1"));
        model.setAppState(state.get());
        malloc_trim(0);
        const qint64 before = residentKb();
        for (int i = 0; i < 1000; ++i)
            state->_applyArrivedMessage(message(i));
        malloc_trim(0);
        const qint64 after = residentKb();
        // Every row read once, as delegates do when the list scrolls through it.
        qint64 shownChars = 0;
        for (int row = 0; row < model.rowCount(); ++row)
            shownChars += model.index(row, 0).data(TimelineModel::RichTextRole).toString().size();
        malloc_trim(0);
        const qint64 afterReading = residentKb();
        std::printf("\nresident memory, 1,000 arriving messages (state + model): %+lld KB (%.2f KB per message)\n",
                    static_cast<long long>(after - before), (after - before) / 1000.0);
        std::printf("after reading every row once: %+lld KB more (%lld characters shown)\n",
                    static_cast<long long>(afterReading - after), static_cast<long long>(shownChars));

        // The model's own share: a second model on the same chat.
        malloc_trim(0);
        const qint64 beforeModel = residentKb();
        auto second = std::make_unique<TimelineModel>();
        second->setChatId(QStringLiteral("c1"));
        second->setAppState(state.get());
        malloc_trim(0);
        std::printf("a second model on that chat: %+lld KB\n", static_cast<long long>(residentKb() - beforeModel));
    }
    return 0;
}
