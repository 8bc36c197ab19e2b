// Figures for the chat list model with 50 and 5,000 chats: one incoming message that moves the
// bottom chat to the top (the state hands over a freshly read list, as a chat reload does),
// a change of the stored filter, a search keystroke, and the memory the model itself holds.
// Prints figures; asserts nothing.
//
// Run: build/bench/chat_list/bench_chat_list [runs]

#include "messenger/chats/chat_list_model.h"
#include "messenger/lists/keyed_list_diff.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <ctime>
#include <utility>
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

// Bytes handed out by malloc, including the blocks big enough to be mapped on their own.
std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// CPU time of this thread: on a machine shared with other work the wall clock also counts
// the time this thread waited for a core.
double threadMicros()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

// Wall-clock and CPU microseconds of one call.
template <typename F>
std::pair<double, double> timed(F &&work)
{
    QElapsedTimer clock;
    const double cpuStart = threadMicros();
    clock.start();
    work();
    return {double(clock.nsecsElapsed()) / 1e3, threadMicros() - cpuStart};
}

struct Samples {
    std::vector<double> wall, cpu;
    void add(std::pair<double, double> sample)
    {
        wall.push_back(sample.first);
        cpu.push_back(sample.second);
    }
};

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
    malloc_trim(0);
    const std::size_t heapEmpty = heapInUse();
    QList<ChatModel> chats = makeChats(count);
    std::printf("the chat records themselves (held by the state; the model shares them): heap %.1f KiB\n",
                double(heapInUse() - heapEmpty) / 1024.0);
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
    Samples move;
    for (int r = 0; r < runs; ++r) {
        QList<ChatModel> next = freshList(chats);
        ChatModel arrived = next.takeLast();
        arrived.lastMessage->text = QStringLiteral("Новое сообщение %1").arg(r);
        arrived.lastMessage->createdAt = Timestamp::now();
        arrived.unreadCount += 1;
        next.prepend(arrived);
        move.add(timed([&] { model->setSource(next, favorites, QStringLiteral("all")); }));
        chats = next;
    }
    std::printf("message moves bottom chat to top: median %.1f µs (CPU %.1f µs), 90th %.1f µs (%d runs; signals per run: "
                "%.2f moved, %.2f dataChanged, %d inserted, %d removed, %d resets)\n",
                median(move.wall), median(move.cpu), percentile(move.wall, 0.9), runs, double(signalCount.moved) / runs,
                double(signalCount.changed) / runs, signalCount.inserted, signalCount.removed, signalCount.reset);

    // The diff alone on the chat ids of that change.
    {
        QList<QString> ids;
        for (const ChatModel &c : chats)
            ids.append(c.id);
        QList<QStringView> shown, next;
        for (const QString &id : ids)
            shown.append(id);
        next = shown;
        next.move(next.size() - 1, 0);
        Samples diff;
        for (int r = 0; r < runs; ++r)
            diff.add(timed([&] { (void)lists::diffKeyedLists(shown, next); }));
        std::printf("of which the keyed diff of the ids: median %.1f µs (CPU %.1f µs)\n", median(diff.wall), median(diff.cpu));
    }

    // The same list again, as a change elsewhere in the state hands it over unchanged, and an
    // equal list read afresh (a chat reload that brought nothing new).
    Samples same, reread;
    for (int r = 0; r < runs; ++r)
        same.add(timed([&] { model->setSource(chats, favorites, QStringLiteral("all")); }));
    for (int r = 0; r < std::min(runs, 50); ++r) {
        const QList<ChatModel> again = freshList(chats);
        reread.add(timed([&] { model->setSource(again, favorites, QStringLiteral("all")); }));
        chats = again;
    }
    std::printf("unchanged list: the very same list %.2f µs; an equal list read afresh %.1f µs (CPU %.1f µs) (medians)\n",
                median(same.wall), median(reread.wall), median(reread.cpu));

    // Filter: "all" → "unread" → "all" (rows leave and come back in many runs). The unread
    // counts are set again as they were made (every fifth chat), since the moves above
    // raised some.
    for (int i = 0; i < chats.size(); ++i)
        chats[i].unreadCount = i % 5 == 0 ? 1 + i % 130 : 0;
    Samples toUnread, toAll;
    const int filterRuns = std::min(runs, 100);
    const int before = signalCount.removed;
    for (int r = 0; r < filterRuns; ++r) {
        toUnread.add(timed([&] { model->setSource(chats, favorites, QStringLiteral("unread")); }));
        if (r == 0)
            std::printf("filter \"unread\" shows %d of %d chats (%d rowsRemoved signals)\n", model->count(), model->sourceCount(),
                        signalCount.removed - before);
        toAll.add(timed([&] { model->setSource(chats, favorites, QStringLiteral("all")); }));
    }
    std::printf("filter change: to \"unread\" median %.1f µs (CPU %.1f µs), back to \"all\" median %.1f µs (CPU %.1f µs) (%d runs)\n",
                median(toUnread.wall), median(toUnread.cpu), median(toAll.wall), median(toAll.cpu), filterRuns);

    // Search keystrokes: "с", "со", "соб 1", then clearing.
    Samples search;
    for (int r = 0; r < filterRuns; ++r)
        for (const QString &text : {QStringLiteral("с"), QStringLiteral("со"), QStringLiteral("соб 1"), QString()})
            search.add(timed([&] { model->setSearchText(text); }));
    std::printf("search keystroke: median %.1f µs (CPU %.1f µs), 90th %.1f µs\n", median(search.wall), median(search.cpu),
                percentile(search.wall, 0.9));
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
