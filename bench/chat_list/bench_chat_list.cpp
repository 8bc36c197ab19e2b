// Figures for the chat list model with 50 and 5,000 chats: one incoming message that moves the
// bottom chat to the top (the state hands over a freshly read list, as a chat reload does),
// a change of the stored filter, a search keystroke, and the memory the model itself holds.
// Prints figures; asserts nothing.
//
// Run: build/bench/chat_list/bench_chat_list [runs]

#include "messenger/chats/chat_list_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <vector>

using namespace kestalunid;
using kestalunid::messenger::ChatListModel;

namespace {

// A text of its own (not shared with the original), as a list read again from the server has.
QString fresh(const QString &text)
{
    return QString(text.constData(), text.size());
}

ChatModel freshCopy(const ChatModel &chat)
{
    ChatModel c = chat;
    c.id = fresh(chat.id);
    c.title = fresh(chat.title);
    c.type = fresh(chat.type);
    if (c.avatarUrl)
        c.avatarUrl = fresh(*c.avatarUrl);
    if (c.peer) {
        c.peer->id = fresh(chat.peer->id);
        c.peer->displayName = fresh(chat.peer->displayName);
        c.peer->username = fresh(chat.peer->username);
    }
    if (c.lastMessage) {
        c.lastMessage->id = fresh(chat.lastMessage->id);
        c.lastMessage->text = fresh(chat.lastMessage->text);
        c.lastMessage->type = fresh(chat.lastMessage->type);
    }
    return c;
}

QList<ChatModel> freshList(const QList<ChatModel> &chats)
{
    QList<ChatModel> out;
    out.reserve(chats.size());
    for (const ChatModel &c : chats)
        out.append(freshCopy(c));
    return out;
}

QString uuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QList<ChatModel> makeChats(int count)
{
    const Timestamp base = Timestamp::now();
    QList<ChatModel> chats;
    chats.reserve(count);
    for (int i = 0; i < count; ++i) {
        ChatModel c;
        c.id = uuid();
        c.type = i % 4 == 0 ? QStringLiteral("group") : QStringLiteral("direct");
        c.title = c.type == QLatin1String("group") ? QStringLiteral("Группа номер %1").arg(i) : QStringLiteral("Собеседник %1").arg(i);
        c.avatarUrl = QStringLiteral("https://example.org/avatars/%1.png").arg(c.id);
        if (c.type == QLatin1String("direct")) {
            PublicUser peer;
            peer.id = uuid();
            peer.displayName = c.title;
            peer.username = QStringLiteral("user%1").arg(i);
            peer.online = i % 7 == 0;
            c.peer = peer;
        }
        c.unreadCount = i % 5 == 0 ? i % 130 : 0;
        c.lastMessage = LastMessage{uuid(), QStringLiteral("u2"), QStringLiteral("text"),
                                    QStringLiteral("Последнее сообщение в чате %1, немного текста.").arg(i),
                                    Timestamp::fromMicros(base.micros() - std::int64_t(i) * 60'000'000), false};
        chats.append(c);
    }
    return chats;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[std::min(values.size() - 1, std::size_t(double(values.size()) * share))];
}

std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

struct SignalCount {
    int moved = 0, inserted = 0, removed = 0, changed = 0, reset = 0;
};

void measure(int count, int runs)
{
    std::printf("\n== %d chats ==\n", count);
    QList<ChatModel> chats = makeChats(count);
    const QSet<QString> favorites{chats.at(1).id, chats.at(count / 2).id};

    // Memory of the model (its rows; the chat records belong to the state and are shared).
    malloc_trim(0);
    const std::size_t heapBefore = heapInUse();
    const long rssBefore = residentKiB();
    auto model = std::make_unique<ChatListModel>();
    model->setSource(chats, favorites, QStringLiteral("all"));
    const std::size_t heapAfter = heapInUse();
    const long rssAfter = residentKiB();
    std::printf("memory held by the model: heap %.1f KiB (%.0f bytes a row), resident +%ld KiB\n",
                double(heapAfter - heapBefore) / 1024.0, double(heapAfter - heapBefore) / count, rssAfter - rssBefore);

    SignalCount signalCount;
    QObject::connect(model.get(), &QAbstractItemModel::rowsMoved, [&] { ++signalCount.moved; });
    QObject::connect(model.get(), &QAbstractItemModel::rowsInserted, [&] { ++signalCount.inserted; });
    QObject::connect(model.get(), &QAbstractItemModel::rowsRemoved, [&] { ++signalCount.removed; });
    QObject::connect(model.get(), &QAbstractItemModel::dataChanged, [&] { ++signalCount.changed; });
    QObject::connect(model.get(), &QAbstractItemModel::modelReset, [&] { ++signalCount.reset; });

    // One incoming message: the bottom chat comes to the top with a new text, time and count.
    std::vector<double> moveUs;
    for (int r = 0; r < runs; ++r) {
        QList<ChatModel> next = freshList(chats);
        ChatModel arrived = next.takeLast();
        arrived.lastMessage->text = QStringLiteral("Новое сообщение %1").arg(r);
        arrived.lastMessage->createdAt = Timestamp::now();
        arrived.unreadCount += 1;
        next.prepend(arrived);
        QElapsedTimer clock;
        clock.start();
        model->setSource(next, favorites, QStringLiteral("all"));
        moveUs.push_back(double(clock.nsecsElapsed()) / 1e3);
        chats = next;
    }
    std::printf("message moves bottom chat to top: median %.1f µs, 90th %.1f µs (%d runs; signals per run: %.2f moved, "
                "%.2f dataChanged, %d inserted, %d removed, %d resets)\n",
                median(moveUs), percentile(moveUs, 0.9), runs, double(signalCount.moved) / runs,
                double(signalCount.changed) / runs, signalCount.inserted, signalCount.removed, signalCount.reset);

    // The same list again, as a change elsewhere in the state hands it over unchanged.
    std::vector<double> sameUs;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer clock;
        clock.start();
        model->setSource(chats, favorites, QStringLiteral("all"));
        sameUs.push_back(double(clock.nsecsElapsed()) / 1e3);
    }
    std::vector<double> rereadUs;
    for (int r = 0; r < std::min(runs, 50); ++r) {
        const QList<ChatModel> again = freshList(chats);
        QElapsedTimer clock;
        clock.start();
        model->setSource(again, favorites, QStringLiteral("all"));
        rereadUs.push_back(double(clock.nsecsElapsed()) / 1e3);
        chats = again;
    }
    std::printf("unchanged list: the very same list %.2f µs; a freshly read equal list %.1f µs (medians)\n", median(sameUs),
                median(rereadUs));

    // Filter: "all" → "unread" → "all" (rows leave and come back).
    std::vector<double> toUnread, toAll;
    const int filterRuns = std::min(runs, 100);
    for (int r = 0; r < filterRuns; ++r) {
        QElapsedTimer clock;
        clock.start();
        model->setSource(chats, favorites, QStringLiteral("unread"));
        toUnread.push_back(double(clock.nsecsElapsed()) / 1e3);
        const int shown = model->count();
        clock.restart();
        model->setSource(chats, favorites, QStringLiteral("all"));
        toAll.push_back(double(clock.nsecsElapsed()) / 1e3);
        if (r == 0)
            std::printf("filter \"unread\" shows %d of %d\n", shown, model->count());
    }
    std::printf("filter change: to \"unread\" median %.1f µs, back to \"all\" median %.1f µs (%d runs)\n", median(toUnread),
                median(toAll), filterRuns);

    // A search keystroke: "с" then "со" then clearing.
    std::vector<double> searchUs;
    for (int r = 0; r < filterRuns; ++r) {
        for (const QString &text : {QStringLiteral("с"), QStringLiteral("со"), QStringLiteral("соб 1"), QString()}) {
            QElapsedTimer clock;
            clock.start();
            model->setSearchText(text);
            searchUs.push_back(double(clock.nsecsElapsed()) / 1e3);
        }
    }
    std::printf("search keystroke: median %.1f µs, 90th %.1f µs\n", median(searchUs), percentile(searchUs, 0.9));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 300;
    measure(50, runs);
    measure(5000, runs);
    return 0;
}
