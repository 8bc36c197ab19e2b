// Figures for the timeline and the offline cache: the cost of one realtime message at
// growing timeline sizes, merging a page, and saving and loading a large cache document
// (including how long the UI thread is held up). Prints figures; asserts nothing.

#include "core/app_state.h"
#include "core/cache/cache_document.h"
#include "bench/support/stall_probe.h"
#include "core/timeline/page_merge.h"
#include "platform/stores/sealed_sqlite_store.h"
#include "support/memory_stores.h"
#include "support/script_server.h"
#include "support/test_runtime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <random>

using namespace kestalunid;
using namespace kestalunid::testing;
using kestalunid::bench::StallProbe;

namespace {

// Messages are spaced 1,000 µs (1 ms) apart from here on, so message i sits at kBase + i * 1000
// and an index fixes both identity and place in time.
constexpr std::int64_t kBase = 1'700'000'000'000'000; // µs

// Builds a message as the server would send it. The index alone decides the ids, so callers that
// want new messages must use index ranges that do not overlap. It also decides the sender: an
// index divisible by 3 is from "u1", the user signedIn() logs in, and the rest are from "u2".
// Index 6 is therefore our own message, index 7 the peer's.
Json messageObject(const QString &chatId, int index, std::int64_t micros)
{
    Json m = Json::object();
    m["id"] = toStd(QStringLiteral("m%1").arg(index));
    m["clientId"] = toStd(QStringLiteral("k%1").arg(index));
    m["chatId"] = toStd(chatId);
    m["senderId"] = index % 3 == 0 ? "u1" : "u2";
    m["text"] = toStd(QStringLiteral("Сообщение номер %1, немного текста для объёма.").arg(index));
    m["createdAt"] = toStd(Timestamp::fromMicros(micros).toIsoString());
    Json sender = Json::object();
    sender["id"] = index % 3 == 0 ? "u1" : "u2";
    sender["displayName"] = "Отправитель";
    m["sender"] = sender;
    return m;
}

Json chatObject(int index)
{
    Json c = Json::object();
    c["id"] = toStd(QStringLiteral("c%1").arg(index));
    c["type"] = "group";
    c["title"] = toStd(QStringLiteral("Чат %1").arg(index));
    c["createdAt"] = "2024-05-01T09:30:00.000Z";
    c["updatedAt"] = "2024-05-01T09:30:00.000Z";
    return c;
}

// Gives each measurement its own AppState, logged in as "u1". Passing the same store again gives a
// second state that sees what the first one saved; cacheSaveAndLoad() relies on this for its load
// rounds.
std::unique_ptr<AppState> signedIn(ScriptServer &server, std::shared_ptr<SecureStore> store)
{
    auto state = std::make_unique<AppState>(AppConfig{server.apiBase()},
                                            PlatformServices{std::move(store), std::make_shared<MemoryPreferences>()});
    // Queued before the login is awaited, so the scripted server already has an answer when the
    // profile is asked for. The id must stay equal to the "u1" in messageObject(), or no message
    // would count as ours.
    server.enqueue("GET", "/api/v1/users/me", ScriptedResponse::json(200, R"({"id":"u1"})"));
    Json tokens = Json::object();
    tokens["accessToken"] = "A1";
    tokens["refreshToken"] = "R1";
    await(state->completeQrLogin(tokens));
    return state;
}

void realtimeApply(ScriptServer &server)
{
    std::printf("\n== one realtime message into a timeline of n messages ==\n");
    std::printf("%8s %14s %14s %18s\n", "n", "newest µs/ev", "middle µs/ev", "save snapshot µs");
    for (int n : {1'000, 10'000, 100'000}) {
        auto state = signedIn(server, std::make_shared<MemorySecureStore>());
        for (int i = 0; i < n; ++i)
            state->_upsertMessage(ChatMessage::fromJson(messageObject(QStringLiteral("c1"), i, kBase + i * 1000LL)));
        // All frames are built and serialised before the clock starts, so only their handling is
        // measured.
        const int events = 2000;
        QList<QByteArray> newest, middle;
        // A fixed seed gives the same positions on each run, which keeps figures from two runs
        // comparable.
        std::mt19937 random(7);
        for (int e = 0; e < events; ++e) {
            newest.append(dumpJson(messageObject(QStringLiteral("c1"), n + e, kBase + (n + e) * 1000LL)));
            // Picks an existing slot and lands 500 µs after it, halfway to the next message. Slot
            // 7 gives kBase + 7,500 µs, between message 7 at 7,000 and message 8 at 8,000, so the
            // insert never ties with a neighbour's time.
            const std::int64_t inside = kBase + std::int64_t(random() % std::uint32_t(n)) * 1000LL + 500;
            // Indexes from 10 * n stay clear of the seeded and newest ones: for n = 1,000 those
            // end at 2,999 and these begin at 10,000. A repeated id would be an update rather than
            // an insertion.
            middle.append(dumpJson(messageObject(QStringLiteral("c1"), 10 * n + e, inside)));
        }
        const auto run = [&](const QList<QByteArray> &frames) {
            QElapsedTimer clock;
            clock.start();
            for (const QByteArray &frame : frames) {
                // What an arriving message costs on the UI thread: reading it, placing it,
                // publishing it, asking for a cache save (coalesced).
                const ChatMessage message = ChatMessage::fromJson(*parseJson(frame));
                state->_applyArrivedMessage(message);
                state->_startCacheSave();
            }
            // Nanoseconds to microseconds, then per frame: 2,000 frames in 10 ms give 5 µs each.
            // The figure is taken before processEvents(), so work the frames left queued in the
            // event loop is not charged to them.
            const double perEvent = double(clock.nsecsElapsed()) / 1e3 / frames.size();
            QCoreApplication::processEvents();
            return perEvent;
        };
        // The newest run must come first: its messages follow the seeded ones without a gap. It
        // also means the middle run works on a timeline that already holds those 2,000 extra
        // messages, which weighs most at n = 1,000.
        const double newestUs = run(newest);
        const double middleUs = run(middle);
        QElapsedTimer clock;
        clock.start();
        const int rounds = 50;
        for (int r = 0; r < rounds; ++r)
            (void)takeCacheSnapshot(QStringLiteral("k"), state->chats(), state->archivedChats(), state->messages());
        // Mean over 50 snapshots, taken after both runs, so the timeline is longer than the n
        // printed in the row.
        const double snapshotUs = double(clock.nsecsElapsed()) / 1e3 / rounds;
        std::printf("%8d %14.2f %14.2f %18.1f\n", n, newestUs, middleUs, snapshotUs);
        QTest::qWait(200); // let the pending saves finish before the state goes
    }
}

// "message.deleted" and "chat.read" find their place through the chat's index: their cost
// must not grow with the timeline.
void deleteAndReadEvents(ScriptServer &server)
{
    std::printf("\n== realtime deletions and read marks in a timeline of n messages ==\n");
    std::printf("%8s %16s %16s %18s\n", "n", "deleted µs/ev", "read mark µs/ev", "first mark µs");
    for (int n : {1'000, 100'000}) {
        auto state = signedIn(server, std::make_shared<MemorySecureStore>());
        for (int i = 0; i < n; ++i)
            state->_upsertMessage(ChatMessage::fromJson(messageObject(QStringLiteral("c1"), i, kBase + i * 1000LL)));
        const int events = 500;
        std::mt19937 random(11);
        QList<QByteArray> deletions;
        QSet<int> chosen;
        // Draws until there are 500 different indexes. This ends only while n is at least
        // `events`; the smallest n here, 1,000, leaves half the messages undrawn.
        while (deletions.size() < events) {
            const int index = int(random() % std::uint32_t(n));
            // A second deletion of the same id would find its message already gone and time a
            // different, probably cheaper, path.
            if (chosen.contains(index))
                continue;
            chosen.insert(index);
            Json event = Json::object();
            event["type"] = "message.deleted";
            event["chatId"] = "c1";
            event["messageId"] = toStd(QStringLiteral("m%1").arg(index));
            deletions.append(dumpJson(event));
        }
        QElapsedTimer clock;
        clock.start();
        for (const QByteArray &frame : deletions)
            state->_onRealtimeData(QString::fromUtf8(frame));
        const double deletedUs = double(clock.nsecsElapsed()) / 1e3 / events;
        QCoreApplication::processEvents();

        // The peer reads each new message of ours as it comes: a mark right after each arrival.
        // The first mark after a load walks the chat once; it is made before timing.
        const auto readMark = [](std::int64_t at) {
            // The reader is "u2", so the mark concerns the messages "u1" sent, those with an index
            // divisible by 3.
            Json event = Json::object();
            event["type"] = "chat.read";
            event["chatId"] = "c1";
            event["userId"] = "u2";
            event["readAt"] = toStd(Timestamp::fromMicros(at).toIsoString());
            return QString::fromUtf8(dumpJson(event));
        };
        clock.restart();
        // The last seeded message is at (n - 1) ms, so a mark at n ms covers the whole seeded
        // timeline.
        state->_onRealtimeData(readMark(kBase + std::int64_t(n) * 1000LL));
        const double firstReadUs = double(clock.nsecsElapsed()) / 1e3;
        qint64 readNs = 0;
        for (int e = 0; e < events; ++e) {
            const std::int64_t at = kBase + (std::int64_t(n) + e) * 1000LL;
            // Starting at 3 * n also keeps the ids new: for n = 1,000 they run m3000, m3003 and so
            // on, beyond the seeded m0 to m999. Time still advances by 1 ms per message,
            // independent of the index.
            Json own = messageObject(QStringLiteral("c1"), 3 * (n + e), at); // index divisible by 3: ours
            state->_upsertMessage(ChatMessage::fromJson(own));
            const QString frame = readMark(at);
            // Restarted only once the message is in place and the frame is built, so the sum in
            // readNs holds the handling of the marks and nothing else.
            clock.restart();
            state->_onRealtimeData(frame);
            readNs += clock.nsecsElapsed();
        }
        std::printf("%8d %16.2f %16.2f %18.1f\n", n, deletedUs, double(readNs) / 1e3 / events, firstReadUs);
        QTest::qWait(200); // let the pending saves finish before the state goes
    }
}

// Times the two usual shapes of a page. The timeline holds indexes 1000 to 10999; the older page
// is 950 to 999, all new and directly before it, while the newest page repeats the last 50
// messages already there. The source timeline is passed unchanged each round, and only the
// result's size is kept.
void pageMerge()
{
    std::printf("\n== merging a 50-message page into a 10 000-message timeline ==\n");
    Timeline timeline;
    for (int i = 0; i < 10'000; ++i)
        timeline.append(ChatMessage::fromJson(messageObject(QStringLiteral("c1"), 1000 + i, kBase + (1000 + i) * 1000LL)));
    QList<ChatMessage> olderPage, newestPage;
    for (int i = 0; i < 50; ++i) {
        olderPage.append(ChatMessage::fromJson(messageObject(QStringLiteral("c1"), 950 + i, kBase + (950 + i) * 1000LL)));
        newestPage.append(timeline[timeline.size() - 50 + i]);
    }
    const int rounds = 30;
    QElapsedTimer clock;
    clock.start();
    // Adding up the sizes uses each result, so the merges cannot be dropped as dead code; divided
    // by the rounds it gives the size of one result.
    qsizetype size = 0;
    for (int r = 0; r < rounds; ++r)
        size += timeline::mergePage(timeline, timeline, olderPage, true).size();
    std::printf("older page:  %.2f ms (result %lld messages)\n", double(clock.nsecsElapsed()) / 1e6 / rounds,
                static_cast<long long>(size / rounds));
    clock.restart();
    size = 0;
    for (int r = 0; r < rounds; ++r)
        size += timeline::mergePage(timeline, timeline, newestPage, false).size();
    std::printf("newest page: %.2f ms (result %lld messages)\n", double(clock.nsecsElapsed()) / 1e6 / rounds,
                static_cast<long long>(size / rounds));
}

void cacheSaveAndLoad(ScriptServer &server)
{
    std::printf("\n== offline cache: 200 chats × 100 messages, real sealed SQLite store ==\n");
    QTemporaryDir dir;
    auto store = std::make_shared<SealedSqliteStore>(dir.filePath(QStringLiteral("p.sqlite")),
                                                     MasterKeySource(QStringLiteral("bench"), dir.filePath(QStringLiteral("p.key"))));
    auto state = signedIn(server, store);
    Json chats = Json::array();
    for (int c = 0; c < 200; ++c)
        chats.push_back(chatObject(c));
    // The path must match the request of loadChats() to the letter, query included, and be queued
    // before that call.
    server.enqueue("GET", "/api/v1/chats?archived=false&limit=100", ScriptedResponse::json(200, dumpJson(chats)));
    await(state->loadChats());
    // Each chat owns a block of 1,000 indexes and uses 100 of them, so ids are unique across
    // chats: message 7 of chat 3 is m3007.
    for (int c = 0; c < 200; ++c)
        for (int i = 0; i < 100; ++i)
            state->_upsertMessage(ChatMessage::fromJson(messageObject(QStringLiteral("c%1").arg(c), c * 1000 + i, kBase + i * 1000LL)));
    await(store->read(QStringLiteral("warm-up"))); // opens the database and the key

    StallProbe watch;
    std::printf("(stall = longest gap between event-loop turns, wall clock / CPU time of the UI thread in it)\n");
    for (int round = 0; round < 3; ++round) {
        watch.start();
        QElapsedTimer clock;
        clock.start();
        const qint64 cpuBefore = StallProbe::threadCpuNs();
        auto saving = state->_saveMessengerCache(); // runs until its first wait
        // CPU time rather than wall time: it covers only the part of the save that runs on this
        // thread before the call returns its task. The time until the data is stored is measured
        // separately, around the await.
        const double callMs = double(StallProbe::threadCpuNs() - cpuBefore) / 1e6;
        await(std::move(saving));
        const double totalMs = double(clock.nsecsElapsed()) / 1e6;
        // Stopping takes one last tick, so a stall that reaches up to the end of the await is
        // still counted.
        watch.stop();
        std::printf("save %d: durable after %.1f ms; UI thread: %.2f ms CPU in the call, stall %.2f / %.2f ms\n",
                    round + 1, totalMs, callMs, watch.longestGapMs(), watch.longestBusyMs());
    }
    const auto stored = await(store->read(QStringLiteral("messenger.cache.u1")));
    // The number of messages is derived, not counted: entries under "messages" times the 100
    // messages seeded per chat. Change the seeding loop and this factor must follow.
    std::printf("document: %.1f MB of JSON text, %zu messages\n", double(stored->toUtf8().size()) / 1e6,
                parseJson(stored->toUtf8())->at("messages").size() * 100);

    // A burst of saves while the first write runs: they share one more write.
    QElapsedTimer clock;
    clock.start();
    watch.start();
    // The tasks are kept so that all 50 saves are started before the first is awaited; awaiting
    // each in turn inside the first loop would leave nothing to share.
    std::vector<QCoro::Task<void>> burst;
    for (int i = 0; i < 50; ++i)
        burst.push_back(state->_saveMessengerCache());
    for (auto &save : burst)
        await(std::move(save));
    watch.stop();
    std::printf("50 saves asked at once: all durable after %.1f ms, stall %.2f / %.2f ms\n",
                double(clock.nsecsElapsed()) / 1e6, watch.longestGapMs(), watch.longestBusyMs());

    // Each round signs in a fresh state on the same store, so nothing loaded in an earlier round
    // is in its memory. The login happens before the clock and the probe start.
    for (int round = 0; round < 3; ++round) {
        auto loader = signedIn(server, store);
        watch.start();
        clock.restart();
        await(loader->_loadMessengerCache());
        watch.stop();
        std::printf("load %d: %.1f ms, %lld timelines, stall %.2f / %.2f ms\n", round + 1,
                    double(clock.nsecsElapsed()) / 1e6, static_cast<long long>(loader->messages().size()),
                    watch.longestGapMs(), watch.longestBusyMs());
    }
}

} // namespace

// The application object comes first because timers, network and awaits need its event loop. The
// server must be running and trusted before any state signs in through it; the exit code is 1 only
// when it cannot start.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ScriptServer server;
    if (!server.start())
        return 1;
    server.trustInThisProcess();
    realtimeApply(server);
    deleteAndReadEvents(server);
    pageMerge();
    cacheSaveAndLoad(server);
    return 0;
}
