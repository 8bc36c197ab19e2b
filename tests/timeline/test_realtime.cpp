// The realtime channel against the scripted server over WSS: authentication, "ready" and the
// resynchronisation, the reconnect back-off, event handling and malformed frames.
// Delays are scaled down (a back-off unit of a few milliseconds).

#include "timeline_fixture.h"
#include "support/dropping_listener.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>
#include <QWebSocket>

using namespace kestalunid;
using namespace kestalunid::testing;

namespace {

// One back-off unit is 8 ms, so the longest delay the tests expect, 32 units, is 256 ms.
constexpr int kUnitMs = 8;

// The default limit of 2000 ms gives a test time to play the server's part before an attempt is
// given up. The "never ready" case passes 40 to reach that limit quickly.
RealtimeTiming fastTiming(int connectLimitMs = 2000)
{
    RealtimeTiming timing;
    timing.backoffUnit = std::chrono::milliseconds(kUnitMs);
    timing.connectLimit = std::chrono::milliseconds(connectLimitMs);
    timing.typingExpiry = std::chrono::milliseconds(60);
    return timing;
}

// The first argument of each emission is the planned delay in milliseconds. The list keeps the
// order of the emissions, so it can be compared directly with units().
QList<qint64> delaysOf(const QSignalSpy &spy)
{
    QList<qint64> delays;
    for (const auto &arguments : spy)
        delays.append(arguments.at(0).toLongLong());
    return delays;
}

// Factors are widened to qint64 before the multiplication, which gives the same list type as
// delaysOf(), as QCOMPARE needs. For example, units({1, 2, 4}) is 8, 16, 32.
QList<qint64> units(std::initializer_list<int> factors)
{
    QList<qint64> delays;
    for (int factor : factors)
        delays.append(qint64(factor) * kUnitMs);
    return delays;
}

} // namespace

// Each test function and each data row runs between its own init() and cleanup(), so queued
// answers, recorded requests and connection counts start from nothing. A test plays the server by
// hand: it starts the attempt, waits for the authentication frame, sends "ready" and then pushes
// events. Results are read from the state, the emitted signals and the requests the server
// recorded.
class TestRealtime : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptServer> server;
    SignedInClient client;

    // Looks the client up afresh on each call, because some tests replace client.state. A
    // reference or a QSignalSpy made before such a replacement would belong to the destroyed
    // object.
    AppState &state() { return *client.state; }

    // Standing answers for the list loads that a resynchronisation or an event starts. They are
    // registered by path alone and so serve requests with any query. Without them such a load
    // could fail and put an error where a test expects none.
    void answerListLoads()
    {
        server->on("GET", "/api/v1/chats", [](const RecordedRequest &) { return ScriptedResponse::json(200, "[]"); });
        server->on("GET", "/api/v1/contacts", [](const RecordedRequest &) { return ScriptedResponse::json(200, "[]"); });
        server->on("GET", "/api/v1/calls", [](const RecordedRequest &) { return ScriptedResponse::json(200, "[]"); });
    }

    // Returns as soon as the state reports ready. The resynchronisation that "ready" starts may
    // still be running then, so tests that depend on its result wait for it separately.
    void connectReady()
    {
        startDetachedConnect();
        QTRY_COMPARE(server->realtimeClients().size(), 1);
        // The one frame received so far is the authentication; "ready" is the server's reply to it
        // and has to come afterwards.
        QTRY_COMPARE(server->realtimeReceived().size(), 1);
        server->sendRealtimeText(R"({"type":"ready"})");
        QTRY_VERIFY(state().realtimeReady());
    }
    // The task is stored rather than awaited, because the test itself has to accept, answer or
    // drop the connection while the attempt is running.
    void startDetachedConnect() { connecting.emplace(state()._connectRealtime()); }

    // A client for another API base that holds tokens and has no profile.
    void holdTokensAt(const QString &base)
    {
        AppConfig config{base};
        config.realtime = fastTiming();
        // Destroys the client that init() started and builds one on the same store and
        // preferences, so this has to run before any spy or reference is taken from state().
        client.state = std::make_unique<AppState>(config, PlatformServices{client.store, client.prefs});
        Json tokens = Json::object();
        tokens["accessToken"] = "A1";
        tokens["refreshToken"] = "R1";
        // The tokens must be in place before the attempt starts: without a token
        // _connectRealtime() does nothing, and the test would wait for a reconnect that is not
        // coming.
        await(state().tokens(tokens));
    }

    // Frames are handled in order: once the marker (a typing mark) is applied, everything
    // sent before it has been handled too.
    void sendAndSettle(const QByteArray &frame)
    {
        // A new user for each call. A mark from the previous call may not have expired yet, and
        // with a fixed name it would end the wait before the new frame had been handled.
        static int marker = 0;
        const QString user = QStringLiteral("marker%1").arg(++marker);
        server->sendRealtimeText(frame);
        Json mark = Json::object();
        mark["type"] = "typing";
        // A chat of its own keeps the marks out of the typing state of "c1", which some tests
        // examine.
        mark["chatId"] = "markers";
        mark["userId"] = toStd(user);
        mark["active"] = true;
        server->sendRealtimeText(bytes(mark));
        QTRY_VERIFY(state().typingUsers().value(QStringLiteral("markers")).contains(user));
    }

    // Holds the attempt begun by startDetachedConnect() for the length of the test; empty in tests
    // that await the connection themselves or need none.
    std::optional<QCoro::Task<void>> connecting;

private Q_SLOTS:
    void init()
    {
        server = std::make_unique<ScriptServer>();
        // The server has to be listening before the client is started against it, and the list
        // answers are registered in between so that the first load already finds them.
        QVERIFY(server->start());
        server->trustInThisProcess();
        answerListLoads();
        client = SignedInClient();
        client.start(*server, fastTiming());
    }
    void cleanup()
    {
        // The order matters: first the task, then the client, then the server. If the server went
        // first, the client would see a lost connection and plan a reconnect in the middle of the
        // teardown.
        connecting.reset();
        client.state.reset();
        server.reset();
    }

    void authenticatesThenResynchronisesAfterReady()
    {
        // Gives chat c1 a loaded timeline for the resynchronisation to reload. The page below
        // lacks m1, so a merge would leave m1 and m2 and only a replacement leaves m2 alone.
        state()._upsertMessage(message(QStringLiteral("m1"), QStringLiteral("u2"), 1));
        server->enqueue("GET", "/api/v1/chats/c1/messages?limit=50",
                        ScriptedResponse::json(200, bytes(pageJson({messageJson("m2", "m2", "u2", 2)}, false))));
        connectReady();

        const auto upgrades = server->requestsTo("GET", "/api/v1/realtime");
        QCOMPARE(upgrades.size(), 1);
        // The value is lowered before comparing, since the Upgrade token is case-insensitive in
        // HTTP.
        QCOMPARE(upgrades[0].headers.value("upgrade").toLower(), QByteArray("websocket"));
        // Compares parsed JSON, so the order of keys and the spacing of the frame are free to
        // change.
        QVERIFY(parseJson(server->realtimeReceived()[0]) == Json::parse(R"({"type":"authenticate","token":"A1"})"));

        // The open timeline is reloaded: the newest page replaces it.
        QTRY_COMPARE(idsOf(state().messages().value(QStringLiteral("c1"))), QStringList{"m2"});
        // Checked without waiting: by the time the page has been applied, the request for the chat
        // list must have reached the server too. The archived list is not part of the
        // resynchronisation.
        QVERIFY(!server->requestsTo("GET", "/api/v1/chats?archived=false&limit=100").isEmpty());
        QVERIFY(server->requestsTo("GET", "/api/v1/chats?archived=true&limit=100").isEmpty());
        QVERIFY(!state().lastError());
    }

    void secondReadyJoinsTheRunningResynchronisation()
    {
        state()._upsertMessage(message(QStringLiteral("m1"), QStringLiteral("u2"), 1));
        // The 200 ms delay keeps the first run waiting for its page while the two further "ready"
        // frames arrive. Without it the run could be over, and a new one would be legitimate.
        server->enqueue("GET", "/api/v1/chats/c1/messages?limit=50",
                        ScriptedResponse::json(200, bytes(pageJson({}, false))).delayed(200));
        connectReady();
        server->sendRealtimeText(R"({"type":"ready"})");
        server->sendRealtimeText(R"({"type":"ready"})");
        // The empty page removes m1, which shows that the delayed answer has been applied. Three
        // "ready" frames were sent in all, and a separate run for any of them would have added a
        // request to the count below.
        QTRY_VERIFY(state().messages().value(QStringLiteral("c1")).isEmpty());
        QCOMPARE(server->requestsTo("GET", "/api/v1/chats/c1/messages?limit=50").size(), 1);
    }

    void resynchronisationFailureIsReported()
    {
        state()._upsertMessage(message(QStringLiteral("m1"), QStringLiteral("u2"), 1));
        // The text for the user is taken from the "message" field of the failed answer, not made
        // up from status 500.
        server->enqueue("GET", "/api/v1/chats/c1/messages?limit=50", ScriptedResponse::json(500, R"({"message":"Сбой ленты."})"));
        connectReady();
        QTRY_COMPARE(state().lastErrorText(), QStringLiteral("Сбой ленты."));
    }

    // The resynchronisation reloads every chat of the offline copy: pages that bring nothing
    // new write nothing (a mere "older messages remain" is not part of the copy), and any
    // number of changed pages write the copy once, after the run. The last chat's page fails,
    // so its error marks the end of the run.
    void resynchronisationSavesOnceAndOnlyChanges_data()
    {
        QTest::addColumn<QStringList>("changedChats");
        QTest::addColumn<bool>("olderRemain");
        QTest::newRow("nothing new") << QStringList{} << false;
        // Differs from the row above only in the flag, so a write seen here but not there would
        // come from the flag alone.
        QTest::newRow("older messages remain") << QStringList{} << true;
        QTest::newRow("one chat changed") << QStringList{QStringLiteral("c1")} << false;
        QTest::newRow("two chats changed") << QStringList{QStringLiteral("c1"), QStringLiteral("c2")} << true;
    }
    void resynchronisationSavesOnceAndOnlyChanges()
    {
        QFETCH(QStringList, changedChats);
        QFETCH(bool, olderRemain);
        // Seeds three chats with one message each. The ids carry the chat id, for example "c1-m1",
        // so no message is shared between chats.
        for (const QString &chatId : {QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")})
            state()._upsertMessage(message(chatId + QStringLiteral("-m1"), QStringLiteral("u2"), 1, DeliveryState::Sent, chatId));
        // Brings the stored copy up to date first. Otherwise the seeded messages would themselves
        // be unsaved changes, and the "nothing new" rows would count a write.
        await(state()._saveMessengerCache());
        const int writesBefore = client.store->writeCount;
        for (const QString &chatId : {QStringLiteral("c1"), QStringLiteral("c2")}) {
            // Repeats the seeded message with the same id, sender, time and text, so that a page
            // consisting of it alone counts as unchanged.
            QList<Json> items{messageJson(chatId + QStringLiteral("-m1"), chatId + QStringLiteral("-m1"), QStringLiteral("u2"), 1,
                                          QStringLiteral("текст"), chatId)};
            if (changedChats.contains(chatId))
                items.prepend(messageJson(chatId + QStringLiteral("-m2"), chatId + QStringLiteral("-m2"), QStringLiteral("u2"), 2,
                                          QStringLiteral("новое"), chatId));
            server->enqueue("GET", "/api/v1/chats/" + chatId.toUtf8() + "/messages?limit=50",
                            ScriptedResponse::json(200, bytes(pageJson(items, olderRemain))));
        }
        server->enqueue("GET", "/api/v1/chats/c3/messages?limit=50", ScriptedResponse::json(500, R"({"message":"Сбой ленты."})"));
        connectReady();
        QTRY_COMPARE(state().lastErrorText(), QStringLiteral("Сбой ленты."));

        // With both chats changed the difference is still 1, not 2, because the pages share one
        // write. The check follows the error directly, so that write must be done before the error
        // is reported.
        QCOMPARE(client.store->writeCount - writesBefore, changedChats.isEmpty() ? 0 : 1);
        // The copy is stored under the id of the signed-in user, u1. In the row "one chat changed"
        // it must hold two messages for c1 and one for c2.
        const Json stored = *parseJson(client.store->entries.value(QStringLiteral("messenger.cache.u1")).toUtf8());
        for (const QString &chatId : {QStringLiteral("c1"), QStringLiteral("c2")})
            QCOMPARE(int(stored["messages"][toStd(chatId)].size()), changedChats.contains(chatId) ? 2 : 1);
    }

    // Every way of not getting a usable channel leads to the same back-off: 1, 2, 4, 8, 16,
    // 32 and again 32 units.
    void failuresBackOff_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("nothing listens") << QStringLiteral("closed port");
        QTest::newRow("upgrade refused") << QStringLiteral("404");
        QTest::newRow("garbage answer") << QStringLiteral("garbage");
        QTest::newRow("never ready") << QStringLiteral("silent");
        QTest::newRow("socket dropped") << QStringLiteral("drop");
    }
    void failuresBackOff()
    {
        QFETCH(QString, fault);
        if (fault == u"closed port") {
            // Lets the system pick a free port and then gives it up, which yields an address on
            // this machine where a connection is refused.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            const quint16 port = probe.serverPort();
            probe.close();
            holdTokensAt(QStringLiteral("https://127.0.0.1:%1/api/v1").arg(port));
        } else if (fault == u"404") {
            server->setRealtimeAccepting(false);
        } else if (fault == u"garbage") {
            // With upgrades turned off the request reaches the ordinary handler below. Its status
            // is 200, while a WebSocket handshake needs 101, so the client gets a complete HTTP
            // answer that is no channel.
            server->setRealtimeAccepting(false);
            server->on("GET", "/api/v1/realtime", [](const RecordedRequest &) {
                return ScriptedResponse::json(200, "%%% not a handshake");
            });
        } else if (fault == u"silent") {
            // The state was built on the client's store and preferences, so it is destroyed before
            // they are replaced by the new client's.
            client.state = nullptr;
            client = SignedInClient();
            // The server accepts the socket but no "ready" is sent, so each attempt ends at the 40
            // ms limit and counts as a failure.
            client.start(*server, fastTiming(40));
        } else {
            // Aborts from the event loop and not inside the signal, so the server finishes its own
            // handling of the new connection first. With the socket as context, the timer does not
            // fire if the socket is already gone.
            connect(server.get(), &ScriptServer::realtimeConnected, this, [](QWebSocket *socket) {
                QTimer::singleShot(0, socket, [socket] { socket->abort(); });
            });
        }
        // Made after the branches above, since two of them replace the client, and before the
        // attempt, so that the first delay is not missed.
        QSignalSpy scheduled(&state(), &AppState::realtimeReconnectScheduled);
        startDetachedConnect();
        // A delay is announced when it begins, so the seventh comes after the six before it: 63
        // units, about half a second, plus the time of the attempts. The 20 s allow for slow
        // machines.
        QTRY_VERIFY_WITH_TIMEOUT(scheduled.count() >= 7, 20000);
        // The repeated 32 proves the cap. Delays beyond the seventh may already have been recorded
        // and are cut off.
        QCOMPARE(delaysOf(scheduled).mid(0, 7), units({1, 2, 4, 8, 16, 32, 32}));
        QVERIFY(!state().realtimeReady());
    }

    // Dropping the client while an attempt to open the channel waits ends that wait at once,
    // inside the drop: the waiting coroutine finishes (its frame is freed) and touches nothing
    // of the dropped client.
    void droppingTheClientEndsAWaitingAttempt()
    {
        QTcpServer silent; // takes the connection and never answers the TLS handshake
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        holdTokensAt(QStringLiteral("https://127.0.0.1:%1/api/v1").arg(silent.serverPort()));
        // Shared between the test and the coroutine, so that the flag outlives whichever of them
        // ends first.
        auto finished = std::make_shared<bool>(false);
        // The state and the flag are passed as parameters, which are kept in the coroutine's
        // frame. Captures would live in the temporary lambda object, which is gone while the
        // coroutine still waits. After the wait only the flag is touched, because the state is
        // being destroyed by then.
        auto waiting = [](AppState &connected, std::shared_ptr<bool> done) -> QCoro::Task<void> {
            co_await connected._connectRealtime();
            *done = true;
        }(state(), finished);
        QTRY_VERIFY(silent.hasPendingConnections()); // the attempt is under way
        // Makes sure that the attempt is really waiting; had it already ended, the check after the
        // drop would prove nothing.
        QVERIFY(!*finished);
        client.state.reset();
        // No event loop turns between the drop and this check, so the coroutine can only have
        // finished inside reset().
        QVERIFY(*finished);
    }

    void readyResetsTheBackOff()
    {
        QSignalSpy scheduled(&state(), &AppState::realtimeReconnectScheduled);
        server->setRealtimeAccepting(false);
        startDetachedConnect();
        // After three failures the next delay would be 8 units, clearly different from the 1 unit
        // expected after a reset.
        QTRY_VERIFY(scheduled.count() >= 3);
        server->setRealtimeAccepting(true);
        // Nothing connects by hand here: the retry that is already planned finds the server
        // accepting again.
        QTRY_COMPARE(server->realtimeClients().size(), 1);
        server->sendRealtimeText(R"({"type":"ready"})");
        QTRY_VERIFY(state().realtimeReady());
        // Forgets the delays of the refused attempts, so that the list below holds only what
        // follows the drop.
        scheduled.clear();
        server->dropRealtime();
        QTRY_COMPARE(scheduled.count(), 1);
        QCOMPARE(delaysOf(scheduled), units({1}));
        // Refused attempts are not in this count: the first accepted connection made it 1 and the
        // reconnect makes it 2.
        QTRY_COMPARE(server->realtimeConnectionCount(), 2); // it came back
    }

    void nothingReconnectsAfterSignOut()
    {
        connectReady();
        server->enqueue("POST", "/api/v1/auth/logout", ScriptedResponse::empty(204));
        // Watches from before the sign-out, because a reconnect could be planned as soon as the
        // channel closes.
        QSignalSpy scheduled(&state(), &AppState::realtimeReconnectScheduled);
        await(state().logout());
        QVERIFY(!state().realtimeReady());
        QTRY_VERIFY(server->realtimeClients().isEmpty());
        // Well past several back-off delays: no new socket, no reconnect planned.
        QTest::qWait(40 * kUnitMs);
        // The wait was 40 units, longer than the first five delays together (1 + 2 + 4 + 8 + 16 =
        // 31), so a retry would have shown up as a second connection.
        QCOMPARE(server->realtimeConnectionCount(), 1);
        QCOMPARE(scheduled.count(), 0);
        await(state()._connectRealtime()); // no token: does nothing
        QCOMPARE(server->realtimeConnectionCount(), 1);
    }

    void disconnectDoesNotReconnect()
    {
        connectReady();
        QSignalSpy scheduled(&state(), &AppState::realtimeReconnectScheduled);
        // Unlike after a sign-out, the client still holds its tokens and could connect again. It
        // stays down only because the closing was requested.
        await(state()._disconnectRealtime());
        QVERIFY(!state().realtimeReady());
        // Ten units, where a first retry would come after one.
        QTest::qWait(10 * kUnitMs);
        QCOMPARE(scheduled.count(), 0);
        QCOMPARE(server->realtimeConnectionCount(), 1);
    }

    void malformedFramesAreDroppedAndTheSocketStays()
    {
        connectReady();
        // The message belongs to the signed-in user, because only own messages take read marks. A
        // "chat.read" frame wrongly applied would therefore show in readBy.
        state()._upsertMessage(message(QStringLiteral("m1"), QStringLiteral("u1"), 1));
        // The list runs from text that is no JSON, through JSON that is no object or has no usable
        // type, to known events with a missing or ill-typed field, and ends with an unknown type.
        // Several name c1 and m1, so applying them even in part would change the message checked
        // below.
        const QList<QByteArray> frames{
            "not json", "[1,2]", "42", "{}", R"({"type":5})",
            R"({"type":"chat.read","chatId":"c1","userId":"u2","readAt":"yesterday"})",
            R"({"type":"chat.read","chatId":"c1","readAt":"2024-05-01T09:31:00Z"})",
            R"({"type":"message.deleted","messageId":"m1"})",
            R"({"type":"message.created","message":"m1"})",
            R"({"type":"message.created","message":{"id":"x"}})",
            R"({"type":"message.edited","chatId":"c1","messageId":"m1","text":"x","editedAt":"never"})",
            R"({"type":"message.reactions","chatId":"c1","messageId":"m1","reactions":"many"})",
            R"({"type":"presence","userId":7,"online":true})",
            R"({"type":"typing","chatId":"c1"})",
            R"({"type":"something.new","chatId":"c1"})"};
        // The content is a valid deletion of m1, sent as a binary frame. If m1 survives, binary
        // frames are not handled as events.
        server->sendRealtimeBinary(R"({"type":"message.deleted","chatId":"c1","messageId":"m1"})");
        for (const QByteArray &frame : frames)
            server->sendRealtimeText(frame);
        // A well-formed event for a chat the client does not have; it too must leave everything as
        // it was. Its marker shows that the frames before it have been dealt with.
        sendAndSettle(R"({"type":"chat.removed","chatId":"none"})");
        QCOMPARE(server->realtimeConnectionCount(), 1);
        QVERIFY(state().realtimeReady());
        const auto timeline = state().messages().value(QStringLiteral("c1"));
        QCOMPARE(idsOf(timeline), QStringList{"m1"});
        QVERIFY(timeline[0].readBy.isEmpty());
        // The edit with the unreadable time carried the text "x"; the old text shows that the edit
        // was refused as a whole and not just its time.
        QCOMPARE(timeline[0].text, QStringLiteral("текст"));
    }

    void messageEventsChangeTheTimeline()
    {
        connectReady();
        QSignalSpy incoming(&state(), &AppState::incomingMessages);
        server->sendRealtimeText(bytes(Json{{"type", "message.created"}, {"message", messageJson("m1", "m1", "u2", 1)}}));
        server->sendRealtimeText(bytes(Json{{"type", "message.created"}, {"message", messageJson("m2", "m2", "u1", 2)}}));
        QTRY_COMPARE(state().messages().value(QStringLiteral("c1")).size(), 2);
        // Both messages enter the timeline, but only the one from u2 is announced: m2 was written
        // by the signed-in user, perhaps on another device.
        QCOMPARE(incoming.count(), 1);
        QCOMPARE(incoming.at(0).at(0).value<ChatMessage>().id, QStringLiteral("m1"));

        sendAndSettle(R"({"type":"message.pinned","chatId":"c1","messageId":"m1","pinned":true})");
        QVERIFY(state().messages().value(QStringLiteral("c1"))[0].pinnedAt.has_value());
        // A value that is not a boolean counts as "not pinned" and takes the pin off; the frame is
        // not dropped as malformed.
        sendAndSettle(R"({"type":"message.pinned","chatId":"c1","messageId":"m1","pinned":"yes"})");
        QVERIFY(!state().messages().value(QStringLiteral("c1"))[0].pinnedAt.has_value());
        sendAndSettle(R"({"type":"message.deleted","chatId":"c1","messageId":"m1"})");
        QCOMPARE(idsOf(state().messages().value(QStringLiteral("c1"))), QStringList{"m2"});

        QSignalSpy answers(&state(), &AppState::botAnswers);
        // This event carries no chat id and is still accepted, unlike a deletion, which needs one.
        sendAndSettle(R"({"type":"bot.callback_answer","messageId":"m2","text":"Готово"})");
        QCOMPARE(answers.count(), 1);
    }

    // The socket reads a bounded amount per turn: a frame far larger than one read, in the
    // middle of a burst of thousands, still arrives whole, and every event in the order sent,
    // on the one connection.
    void largeFramesAndBurstsArriveWholeAndInOrder()
    {
        connectReady();
        QSignalSpy incoming(&state(), &AppState::incomingMessages);
        const QString large(200 * 1024, QChar(u'ж')); // 400 KB as UTF-8, one frame
        constexpr int kBurst = 3000;
        QStringList sent;
        // All frames are queued without a turn of the event loop in between, so the client meets
        // them as one burst.
        for (int i = 0; i < kBurst; ++i) {
            const QString id = QStringLiteral("b%1").arg(i);
            sent.append(id);
            // One creation time for all: the timeline keeps them in the order they came.
            const QString text = i == kBurst / 2 ? large : QStringLiteral("текст %1").arg(i);
            server->sendRealtimeText(bytes(Json{{"type", "message.created"}, {"message", messageJson(id, id, "u2", 5, text)}}));
        }
        // Counts signals and not timeline entries, so the order of handling can be checked
        // separately from the order in the timeline.
        QTRY_COMPARE_WITH_TIMEOUT(incoming.count(), kBurst, 30000);
        QStringList arrived;
        for (const auto &arguments : incoming)
            arrived.append(arguments.at(0).value<ChatMessage>().id);
        QCOMPARE(arrived, sent);
        const auto timeline = state().messages().value(QStringLiteral("c1"));
        QCOMPARE(idsOf(timeline), sent);
        // The large text sits at index 1500, with many small frames on either side. The last
        // message is checked as well, to show that the frames behind the large one were still
        // split correctly.
        QCOMPARE(timeline[kBurst / 2].text, large);
        QCOMPARE(timeline[kBurst - 1].text, QStringLiteral("текст %1").arg(kBurst - 1));
        QCOMPARE(server->realtimeConnectionCount(), 1);
        QVERIFY(state().realtimeReady());
    }

    // Events wait their turn to be handled, but those that came before the server closed the
    // channel are all handled before the client notices the end (and schedules its reconnect).
    void eventsBeforeTheEndAreHandledBeforeIt()
    {
        connectReady();
        QSignalSpy incoming(&state(), &AppState::incomingMessages);
        // Stays -1 until the first reconnect is planned; later ones must not overwrite the count
        // taken at that moment.
        qsizetype arrivedAtEnd = -1;
        // The lambda runs inside the emission, so it sees exactly how many messages had been
        // handled when the client noticed the end.
        const auto watch = connect(&state(), &AppState::realtimeReconnectScheduled, this, [&] {
            if (arrivedAtEnd < 0)
                arrivedAtEnd = incoming.count();
        });
        constexpr int kBurst = 2000;
        for (int i = 0; i < kBurst; ++i) {
            const QString id = QStringLiteral("e%1").arg(i);
            server->sendRealtimeText(bytes(Json{{"type", "message.created"}, {"message", messageJson(id, id, "u2", 5)}}));
        }
        QWebSocket *peer = server->realtimeClients().value(0);
        QVERIFY(peer);
        // Waits until the server has written everything out before it closes. The test is about
        // events the client has yet to handle, not about frames that did not leave the server.
        QTRY_COMPARE(peer->bytesToWrite(), 0);
        peer->close();
        QTRY_VERIFY_WITH_TIMEOUT(arrivedAtEnd >= 0, 20000);
        // The lambda refers to local variables, while the client lives on until cleanup() and may
        // plan further reconnects.
        disconnect(watch);
        QCOMPARE(arrivedAtEnd, qsizetype(kBurst));
        QCOMPARE(state().messages().value(QStringLiteral("c1")).size(), kBurst);
    }

    // Two messages with one id (a page can bring them under different client ids): a
    // deletion takes both.
    void deletionTakesEveryMessageWithTheId()
    {
        connectReady();
        server->enqueue("GET", "/api/v1/chats/c1/messages?limit=50",
                        ScriptedResponse::json(200, bytes(pageJson({messageJson(QStringLiteral("m1"), QStringLiteral("k1"), QStringLiteral("u2"), 1),
                                                                   messageJson(QStringLiteral("m2"), QStringLiteral("k2"), QStringLiteral("u2"), 2),
                                                                   messageJson(QStringLiteral("m1"), QStringLiteral("k3"), QStringLiteral("u2"), 3)},
                                                                  false))));
        await(state().loadMessages(QStringLiteral("c1")));
        // The client ids k1, k2 and k3 keep the three apart, although the first and the last share
        // the id m1.
        QCOMPARE(idsOf(state().messages().value(QStringLiteral("c1"))), (QStringList{"m1", "m2", "m1"}));
        // The two copies stand on either side of m2, so a deletion that stopped at the first match
        // would leave m2 and m1.
        sendAndSettle(R"({"type":"message.deleted","chatId":"c1","messageId":"m1"})");
        QCOMPARE(idsOf(state().messages().value(QStringLiteral("c1"))), QStringList{"m2"});
        sendAndSettle(R"({"type":"message.deleted","chatId":"c1","messageId":"m2"})");
        QVERIFY(state().messages().value(QStringLiteral("c1")).isEmpty());
    }

    void reactionsKeepOwnMarks()
    {
        connectReady();
        ChatMessage liked = message(QStringLiteral("m1"), QStringLiteral("u2"), 1);
        // The signed-in user has already set 👍, which is the mark the server's frames must not
        // take away.
        liked.reactions = {MessageReaction{QStringLiteral("👍"), 1, true}};
        state()._upsertMessage(liked);

        // Another user adds ❤: the server's "mine" values are not taken, ours stay.
        sendAndSettle(R"({"type":"message.reactions","chatId":"c1","messageId":"m1","changedBy":"u2","emoji":"❤","active":true,)"
                      R"("reactions":[{"emoji":"👍","count":1,"mine":false},{"emoji":"❤","count":1,"mine":true}]})");
        auto reactions = state().messages().value(QStringLiteral("c1"))[0].reactions;
        QCOMPARE(reactions.size(), 2);
        // The frame said the opposite for both: 👍 not mine, ❤ mine. Since u2 made the change, 👍
        // keeps its own mark and ❤ gets none.
        QVERIFY(reactions[0].mine);
        QVERIFY(!reactions[1].mine);

        // This user (on another device) adds ❤ and takes back 👍.
        sendAndSettle(R"({"type":"message.reactions","chatId":"c1","messageId":"m1","changedBy":"u1","emoji":"❤","active":true,)"
                      R"("reactions":[{"emoji":"👍","count":1},{"emoji":"❤","count":2}]})");
        reactions = state().messages().value(QStringLiteral("c1"))[0].reactions;
        // Now changedBy is u1, the signed-in user, so ❤ becomes own through "active", even though
        // the list has no "mine" at all. 👍 keeps its mark from before.
        QVERIFY(reactions[0].mine && reactions[1].mine);
        sendAndSettle(R"({"type":"message.reactions","chatId":"c1","messageId":"m1","changedBy":"u1","emoji":"👍","active":false,)"
                      R"("reactions":[{"emoji":"❤","count":2}]})");
        reactions = state().messages().value(QStringLiteral("c1"))[0].reactions;
        QCOMPARE(reactions.size(), 1);
        // 👍 has left the list together with its mark, and ❤ is still own from the step before.
        QVERIFY(reactions[0].mine);

        // A message that is not loaded keeps nothing.
        sendAndSettle(R"({"type":"message.reactions","chatId":"c1","messageId":"zz","changedBy":"u2","emoji":"❤","active":true,"reactions":[{"emoji":"❤","count":1}]})");
        QCOMPARE(state().messages().value(QStringLiteral("c1")).size(), 1);
    }

    void chatReadMarksOwnMessagesOnce()
    {
        connectReady();
        ChatMessage alreadyRead = message(QStringLiteral("m2"), QStringLiteral("u1"), 2);
        // Already read by u2, to show that a second mark by the same user is not added twice.
        alreadyRead.readBy = {QStringLiteral("u2")};
        for (const ChatMessage &m : {message(QStringLiteral("m1"), QStringLiteral("u1"), 1), alreadyRead,
                                     message(QStringLiteral("m3"), QStringLiteral("u2"), 3),
                                     message(QStringLiteral("m4"), QStringLiteral("u1"), 4),
                                     message(QStringLiteral("m5"), QStringLiteral("u1"), 5)})
            state()._upsertMessage(m);
        // The time equals that of m4, which tests the boundary: own messages up to and including
        // readAt are marked. That makes m1, m2 and m4; m5 is later, and m3 was written by u2.
        sendAndSettle(bytes(Json{{"type", "chat.read"}, {"chatId", "c1"}, {"userId", "u2"}, {"readAt", toStd(isoAt(4))}}));
        const auto timeline = state().messages().value(QStringLiteral("c1"));
        QCOMPARE(timeline[0].readBy, QStringList{"u2"});
        QCOMPARE(timeline[1].readBy, QStringList{"u2"});
        QCOMPARE(timeline[2].readBy, QStringList{});
        QCOMPARE(timeline[3].readBy, QStringList{"u2"});
        QCOMPARE(timeline[4].readBy, QStringList{});
    }

    void typingMarksExpire()
    {
        connectReady();
        sendAndSettle(R"({"type":"typing","chatId":"c1","userId":"u2","active":true})");
        QVERIFY(state().typingUsers().value(QStringLiteral("c1")).contains(QStringLiteral("u2")));
        // No further frame is sent: the mark has to go by itself after the 60 ms set in
        // fastTiming().
        QTRY_VERIFY(!state().typingUsers().value(QStringLiteral("c1")).contains(QStringLiteral("u2")));

        sendAndSettle(R"({"type":"typing","chatId":"c1","userId":"u3","active":true})");
        sendAndSettle(R"({"type":"typing","chatId":"c1","userId":"u3","active":false})");
        // Checked at once and not with a waiting macro, which would also pass if the mark had
        // merely expired.
        QVERIFY(!state().typingUsers().value(QStringLiteral("c1")).contains(QStringLiteral("u3")));
    }

    void sendTypingOnlyWhenReady()
    {
        state().sendTyping(QStringLiteral("c1"), true); // no socket: nothing, no failure
        startDetachedConnect();
        QTRY_COMPARE(server->realtimeReceived().size(), 1);
        state().sendTyping(QStringLiteral("c1"), true); // open but not ready: nothing
        server->sendRealtimeText(R"({"type":"ready"})");
        QTRY_VERIFY(state().realtimeReady());
        state().sendTyping(QStringLiteral("c1"), false);
        QTRY_COMPARE(server->realtimeReceived().size(), 2);
        // The first frame is the authentication and the second is this one. Had either early call
        // been sent or kept for later, a frame with "active" true would stand here.
        QVERIFY(parseJson(server->realtimeReceived()[1]) == Json::parse(R"({"type":"typing","chatId":"c1","active":false})"));
    }

    void presenceUpdatesPeers()
    {
        server->enqueue("GET", "/api/v1/chats?archived=false&limit=100",
                        ScriptedResponse::json(200, bytes(Json::array({chatJson("c1", "u2"), chatJson("c2", "u3")}))));
        // Loads the chats directly; presence is applied through the state's own method here, so no
        // channel is opened.
        await(state().loadChats());
        state()._applyPresence(QStringLiteral("u2"), true, Timestamp::parse(isoAt(9)));
        QVERIFY(state().chats()[0].peer->online);
        QCOMPARE(state().chats()[0].peer->lastSeenAt, Timestamp::parse(isoAt(9)));
        QVERIFY(!state().chats()[1].peer->online);
        // Going offline without a time changes only the online flag; the last time known is worth
        // more than none.
        state()._applyPresence(QStringLiteral("u2"), false, std::nullopt);
        QVERIFY(!state().chats()[0].peer->online);
        QCOMPARE(state().chats()[0].peer->lastSeenAt, Timestamp::parse(isoAt(9))); // kept
    }

    // Events that only say that a list changed reload that list (the chat list without the
    // archive). The channel is authenticated but not ready, so no resynchronisation runs.
    void listReloadEvents_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QList<int>>("loads"); // chats, archive, contacts, calls
        QTest::newRow("chat.changed") << QByteArray("chat.changed") << QList<int>{1, 0, 0, 0};
        QTest::newRow("relationship.changed") << QByteArray("relationship.changed") << QList<int>{0, 0, 1, 0};
        QTest::newRow("profile.changed") << QByteArray("profile.changed") << QList<int>{1, 0, 1, 0};
        QTest::newRow("call.changed") << QByteArray("call.changed") << QList<int>{0, 0, 0, 1};
    }
    void listReloadEvents()
    {
        QFETCH(QByteArray, type);
        QFETCH(QList<int>, loads);
        // Replaces the empty answers from init() with lists of one entry each. The size of a list
        // in the state, 0 or 1, then tells whether it was loaded, and can be compared with the
        // expected number of loads.
        server->on("GET", "/api/v1/chats", [](const RecordedRequest &) {
            return ScriptedResponse::json(200, bytes(Json::array({chatJson(QStringLiteral("c1"), QStringLiteral("u2"))})));
        });
        server->on("GET", "/api/v1/contacts", [](const RecordedRequest &) {
            return ScriptedResponse::json(200, R"([{"id":"u2","displayName":"Пётр","isContact":true}])");
        });
        server->on("GET", "/api/v1/calls", [](const RecordedRequest &) {
            return ScriptedResponse::json(200, R"([{"id":"k1","chatId":"c1","initiatedBy":"u2","kind":"audio","status":"ended",)"
                                               R"("createdAt":"2024-05-01T09:30:00Z"}])");
        });
        startDetachedConnect();
        QTRY_COMPARE(server->realtimeReceived().size(), 1);

        sendAndSettle(R"({"type":")" + type + R"("})");
        // The wait covers only the loads that are expected. That no others were made is shown by
        // the counts below, after one more request.
        QTRY_VERIFY(state().chats().size() == loads[0] && state().contacts().size() == loads[2]
                    && state().calls().size() == loads[3]);
        // One more round trip: a load started with the expected ones has reached the server by now.
        server->enqueue("GET", "/api/v1/users/me", ScriptedResponse::json(200, R"({"id":"u1"})"));
        await(state().request(QStringLiteral("GET"), QStringLiteral("/users/me")));
        // Counts by the full query, because the chat list and the archive share a path and differ
        // only in "archived".
        const QList<int> made{int(server->requestsTo("GET", "/api/v1/chats?archived=false&limit=100").size()),
                              int(server->requestsTo("GET", "/api/v1/chats?archived=true&limit=100").size()),
                              int(server->requestsTo("GET", "/api/v1/contacts").size()),
                              int(server->requestsTo("GET", "/api/v1/calls?limit=100").size())};
        QCOMPARE(made, loads);
        QVERIFY(!state().lastError()); // loads started by events report nothing
    }

    // An http base is refused before any connection is tried, like any failed connect: the
    // channel stays down and retries with back-off.
    void insecureBaseIsRefused_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("http loopback") << "127.0.0.1";
        QTest::newRow("http localhost") << "localhost";
    }
    void insecureBaseIsRefused()
    {
        QFETCH(QString, host);
        DroppingListener plain;
        QVERIFY(plain.isListening());
        holdTokensAt(QStringLiteral("http://%1:%2/api/v1").arg(host).arg(plain.serverPort()));
        QSignalSpy scheduled(&state(), &AppState::realtimeReconnectScheduled);
        // The refusal comes back through the awaited call, with exactly one retry planned at that
        // point.
        await(state()._connectRealtime());
        QCOMPARE(plain.connections, 0);
        QCOMPARE(delaysOf(scheduled), units({1}));
        QTRY_VERIFY(scheduled.count() >= 3);
        QCOMPARE(delaysOf(scheduled).mid(0, 3), units({1, 2, 4}));
        QVERIFY(!state().realtimeReady());
        // Checked again after the retries, since each of them has to refuse the address anew.
        QCOMPARE(plain.connections, 0);
    }

    void callEventsReachTheirHandler()
    {
        QStringList seen;
        // Must be in place before the call events arrive; the handler receives their type and the
        // whole frame.
        state().setRealtimeCallHandler([&](const QString &type, const Json &) { seen.append(type); });
        connectReady();
        sendAndSettle(R"({"type":"call.signal","callId":"k1","fromUserId":"u2","signal":{"kind":"ready"}})");
        sendAndSettle(R"({"type":"call.started","call":{}})");
        // Both arrive in the order sent, even the one whose "call" is empty: judging the content
        // is left to the handler.
        QCOMPARE(seen, (QStringList{"call.signal", "call.started"}));
        Json frame = Json::object();
        frame["type"] = "call.signal";
        frame["callId"] = "k1";
        QVERIFY(state()._sendRealtimeFrame(frame));
        // The authentication and the frame just sent; true above means that the ready channel took
        // the frame.
        QTRY_COMPARE(server->realtimeReceived().size(), 2);
    }
};

// The client and the server need an event loop but no windows, so the test runs on a
// QCoreApplication and without a display.
QTEST_GUILESS_MAIN(TestRealtime)
#include "test_realtime.moc"
