// Call records and call signals: the call operations, which call rings and which is joined,
// the ICE servers, the bounded queue of signals nobody listens to yet, and signals sealed
// with the chat key that go out and are opened strictly in order.

#include "base/async/detached.h"
#include "e2ee/key_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace kestalunid;
using namespace kestalunid::testing;

namespace {

// Matches the default chatId of call(), so a call built without a chat id belongs to the chat for
// which the tests list sessions in the key registry.
const QString kChat = QStringLiteral("chat-1");

// Builds a call as the server would send it. Participant u2 is joined in every such call; only the
// state of u1, the user under test, varies. The second sets the age of the call and must stay
// within 0 to 59 to give a valid time.
Json call(const char *id, const char *status, const char *initiatedBy, const char *myState, const char *chatId = "chat-1",
          int second = 0)
{
    Json c = Json::object();
    c["id"] = id;
    c["chatId"] = chatId;
    c["initiatedBy"] = initiatedBy;
    c["kind"] = "audio";
    c["status"] = status;
    // The seconds are padded to two digits, so 5 gives 09:30:05Z; a bare 5 would not be a valid
    // ISO time.
    c["createdAt"] = toStd(QStringLiteral("2024-05-01T09:30:%1Z").arg(second, 2, 10, QLatin1Char('0')));
    Json me = Json::object();
    me["userId"] = "u1";
    me["state"] = myState;
    Json other = Json::object();
    other["userId"] = "u2";
    other["state"] = "joined";
    c["participants"] = Json::array({me, other});
    return c;
}

// The type stands in the event itself as well as in the first argument of _onCallEvent; callers
// pass the same text to both.
Json callEvent(const char *type, const Json &callObject)
{
    Json e = Json::object();
    e["type"] = type;
    e["call"] = callObject;
    return e;
}

// The sender is fixed to u2, the other participant of the calls built here. The signal may be a
// plain one or a sealed object, since it is embedded unchanged.
Json signalEvent(const QString &callId, const Json &signal)
{
    Json e = Json::object();
    e["type"] = "call.signal";
    e["callId"] = toStd(callId);
    e["fromUserId"] = "u2";
    e["signal"] = signal;
    return e;
}

// The number n is the mark by which the tests recognise a signal and check its order. The word
// "candidate" matters too: one test searches a sealed frame for it to show that the content is not
// readable there.
Json plainSignal(int n)
{
    Json s = Json::object();
    s["kind"] = "candidate";
    s["n"] = n;
    return s;
}

// Turns "no call" into an empty string, so the data tables can expect it as "" and no test
// dereferences an empty optional.
QString idOf(const std::optional<CallModel> &c)
{
    return c ? c->id : QString();
}

// Joins id and status, for example "k1:ringing", so one list comparison checks which calls are
// present, their order and their status.
QStringList idsOf(const QList<CallModel> &calls)
{
    QStringList ids;
    for (const CallModel &c : calls)
        ids.append(c.id + QLatin1Char(':') + c.status);
    return ids;
}

} // namespace

class TestCalls : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptServer> server;
    std::unique_ptr<KeyRegistry> registry;
    std::unique_ptr<Device> anna; // this user, "u1"
    // The other participant, "u2". It seals the signals that anna receives and opens those she
    // sends, so both directions are checked against a second device and not against anna's own
    // state.
    std::unique_ptr<Device> boris;

    AppState &state() { return *anna->state; }

    // Opens the realtime channel (the n-th connection of this test) and lets the server say "ready".
    void connectReady(int connection)
    {
        // Not awaited, because the lines below play the server's part in the handshake: the
        // "ready" frame is only sent once an authenticate frame has been seen.
        startDetached(state()._connectRealtime());
        QTRY_COMPARE(server->realtimeConnectionCount(), connection);
        // The emptiness test must come first, since last() may not be called on an empty list and
        // this condition is polled before a frame has arrived.
        QTRY_VERIFY(!server->realtimeReceived().isEmpty()
                    && Json::parse(server->realtimeReceived().last().toStdString())["type"] == "authenticate");
        server->sendRealtimeText(R"({"type":"ready"})");
        // Tests may send as soon as this returns. Without the wait sendCallSignal could still find
        // the channel not ready and throw.
        QTRY_VERIFY(state().realtimeReady());
    }

    // Both devices have keys, chat-1 may be sealed for both, this user is in call k1 of it,
    // and the realtime channel is ready.
    void joinSealedCallOnAReadyChannel()
    {
        anna->initialize();
        boris->initialize();
        // Both sessions are listed before any signal is sealed, so that the chat key can reach
        // boris as well as anna.
        registry->serve(kChat).listedSessions = {QStringLiteral("s-A1"), QStringLiteral("s-B1")};
        // Makes k1 known as a call of chat-1. This link from call to chat decides the sealing: a
        // signal for a call id that is not known goes out plain.
        state()._onCallEvent(QStringLiteral("call.updated"), callEvent("call.updated", call("k1", "active", "u2", "joined")));
        connectReady(1);
    }

    // k1 rings for this user, k2 is joined; both came with the history.
    void loadRingingAndJoinedCalls()
    {
        Json list = Json::array();
        // The two calls differ in chat, age and own state, so each operation can be seen to touch
        // the right one. k2, created at second 20, is newer than k1 at second 10.
        list.push_back(call("k2", "active", "u2", "joined", "chat-1", 20));
        list.push_back(call("k1", "ringing", "u2", "invited", "chat-2", 10));
        server->enqueue("GET", "/api/v1/calls?limit=100", ScriptedResponse::json(200, dumpJson(list)));
        await(state().loadCalls());
        QCOMPARE(idOf(state().incomingCall()), QStringLiteral("k1"));
        QCOMPARE(idOf(state().activeCall()), QStringLiteral("k2"));
    }

    // Starts the named operation on the calls set up by loadRingingAndJoinedCalls. Only "start"
    // and "answer" write to returned, which must outlive the task because the coroutine fills it
    // in after the request is done.
    QCoro::Task<void> perform(const QString &operation, std::optional<CallModel> *returned)
    {
        // The lambda captures nothing and takes the state and the pointer as parameters.
        // Parameters are kept in the coroutine frame, whereas captures would live in the temporary
        // lambda object, which is gone by the time the suspended coroutine resumes.
        if (operation == u"start")
            return [](AppState &s, std::optional<CallModel> *r) -> QCoro::Task<void> {
                *r = co_await s.startCall(QStringLiteral("chat-3"), QStringLiteral("video"));
            }(state(), returned);
        if (operation == u"answer")
            return [](AppState &s, std::optional<CallModel> *r) -> QCoro::Task<void> {
                *r = co_await s.answerCall(QStringLiteral("k1"));
            }(state(), returned);
        if (operation == u"decline")
            return state().declineCall(QStringLiteral("k1"));
        // Every name other than the three above ends up here. It ends k2, the joined call, while
        // answer and decline act on k1, the ringing one.
        return state().endCall(QStringLiteral("k2"));
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again for each data row, so no calls, queued
    // signals or scripted answers carry over. Both devices are signed in here, but tests that seal
    // signals must still call initialize() on them.
    void init()
    {
        server = std::make_unique<ScriptServer>();
        QVERIFY(server->start());
        server->trustInThisProcess();
        registry = std::make_unique<KeyRegistry>(*server);
        anna = std::make_unique<Device>(*server, QStringLiteral("u1"), "A1");
        boris = std::make_unique<Device>(*server, QStringLiteral("u2"), "B1");
        anna->signIn(*server);
        boris->signIn(*server);
    }

    // Each operation posts to its path, takes the answered call into the history (newest
    // first) and settles the ringing and the joined call.
    void callOperations_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("incoming");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QStringList>("history");
        // The new call has second 30 and so goes before k2 (20) and k1 (10). It takes over as the
        // active call although k2 stays "active" in the history, and k1 goes on ringing.
        QTest::newRow("start") << "start" << QByteArray("/api/v1/chats/chat-3/calls") << QByteArray(R"({"kind":"video"})")
                               << dumpJson(call("k3", "ringing", "u1", "joined", "chat-3", 30)) << "k1" << "k3"
                               << QStringList{"k3:ringing", "k2:active", "k1:ringing"};
        // Answering changes k1 in place: with second 10 it stays behind k2. The active call moves
        // to k1 even though k2 is newer and still has the status "active".
        QTest::newRow("answer") << "answer" << QByteArray("/api/v1/calls/k1/answer") << QByteArray()
                                << dumpJson(call("k1", "active", "u2", "joined", "chat-2", 10)) << "" << "k1"
                                << QStringList{"k2:active", "k1:active"};
        QTest::newRow("decline") << "decline" << QByteArray("/api/v1/calls/k1/decline") << QByteArray()
                                 << dumpJson(call("k1", "declined", "u2", "declined", "chat-2", 10)) << "" << "k2"
                                 << QStringList{"k2:active", "k1:declined"};
        // Ending the joined call leaves no active call, and the ringing k1 is not promoted to fill
        // the gap.
        QTest::newRow("end") << "end" << QByteArray("/api/v1/calls/k2/end") << QByteArray()
                             << dumpJson(call("k2", "ended", "u2", "left", "chat-1", 20)) << "k1" << ""
                             << QStringList{"k2:ended", "k1:ringing"};
    }
    void callOperations()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, answer);
        QFETCH(QString, incoming);
        QFETCH(QString, active);
        QFETCH(QStringList, history);
        loadRingingAndJoinedCalls();
        // A failed QCOMPARE inside the helper only returns from the helper, so the test has to
        // stop itself here; otherwise it would go on with calls that were not set up.
        if (QTest::currentTestFailed())
            return;
        server->enqueue("POST", path, ScriptedResponse::json(200, answer));
        // Taken after the history was loaded. The later check for exactly one more request shows
        // that the operation updates the history from its own answer and does not load the list
        // again.
        const int sent = server->requests().size();
        std::optional<CallModel> returned;
        // An empty text from failureOf means the task finished without a failure.
        QCOMPARE(failureOf(perform(operation, &returned)), QString());
        QCOMPARE(server->requests().size(), sent + 1);
        QCOMPARE(server->requests().last().method, QByteArray("POST"));
        QCOMPARE(server->requests().last().path, path);
        QCOMPARE(server->requests().last().body, body);
        QCOMPARE(idOf(state().incomingCall()), incoming);
        QCOMPARE(idOf(state().activeCall()), active);
        QCOMPARE(idsOf(state().calls()), history);
        if (operation == u"start" || operation == u"answer") {
            QVERIFY(returned);
            // Both sides pass through CallModel, so the comparison is between parsed calls and
            // does not depend on how the scripted answer was written.
            QCOMPARE(dumpJson(returned->toJson()), dumpJson(CallModel::fromJson(Json::parse(answer.toStdString())).toJson()));
        }
    }

    void failedCallOperationChangesNothing_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("start") << "start";
        QTest::newRow("answer") << "answer";
        QTest::newRow("decline") << "decline";
        QTest::newRow("end") << "end";
    }
    void failedCallOperationChangesNothing()
    {
        QFETCH(QString, operation);
        loadRingingAndJoinedCalls();
        // A copy from before the operation; the last check compares ids, order and statuses with
        // it.
        const QList<CallModel> before = state().calls();
        // All four paths get the refusal, whichever row runs, so one test body serves every
        // operation. The three answers that are not used have no effect on the checks.
        for (const char *path : {"/api/v1/chats/chat-3/calls", "/api/v1/calls/k1/answer", "/api/v1/calls/k1/decline",
                                      "/api/v1/calls/k2/end"})
            server->enqueue("POST", path, ScriptedResponse::json(409, R"({"message":"Звонок уже завершён."})"));
        std::optional<CallModel> returned;
        QCOMPARE(failureOf(perform(operation, &returned)), QStringLiteral("Звонок уже завершён."));
        QCOMPARE(idOf(state().incomingCall()), QStringLiteral("k1"));
        QCOMPARE(idOf(state().activeCall()), QStringLiteral("k2"));
        QCOMPARE(idsOf(state().calls()), idsOf(before));
    }

    // Only the object entries of "iceServers" count, each as it came.
    void iceServers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("servers");
        QTest::addColumn<QString>("failure");
        // Four entries come in and two remain: the bare string and the number 7 are dropped. The
        // remaining ones keep "urls" in the form it had, once a list and once a single string.
        QTest::newRow("objects only")
            << 200 << QByteArray(R"({"iceServers":[{"urls":["stun:stun.example.org:3478"]},"turn:bare",7,)"
                                 R"({"urls":"turn:turn.example.org","username":"u","credential":"c"}],"ttl":60})")
            << QByteArray(R"([{"urls":["stun:stun.example.org:3478"]},{"urls":"turn:turn.example.org","username":"u","credential":"c"}])")
            << QString();
        // An answer without the list counts as success with no servers, not as a failure.
        QTest::newRow("no list") << 200 << QByteArray(R"({"ttl":60})") << QByteArray("[]") << QString();
        // The refusal has no body to take a message from, so the expected text is built around the
        // status code.
        QTest::newRow("refused") << 503 << QByteArray() << QByteArray() << QStringLiteral("Сервер вернул ошибку 503.");
    }
    void iceServers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, servers);
        QFETCH(QString, failure);
        server->enqueue("GET", "/api/v1/calls/ice", ScriptedResponse::json(status, answer));
        if (!failure.isEmpty()) {
            QCOMPARE(failureOf(state().loadIceServers()), failure);
            return;
        }
        const QList<Json> loaded = await(state().loadIceServers());
        // The loaded entries are put back into one array so that a single comparison covers their
        // number, order and content.
        Json list = Json::array();
        for (const Json &entry : loaded)
            list.push_back(entry);
        QCOMPARE(dumpJson(list), servers);
        QCOMPARE(server->requestsTo("GET", "/api/v1/calls/ice").size(), 1);
    }

    // k0 is joined but ended, so it is passed over and k1 becomes the active call; k3 would fit
    // too but comes later. In the same way k2 rings and k4 does not.
    void loadCallsPicksFirstJoinedAndFirstInvited()
    {
        Json list = Json::array();
        list.push_back(call("k0", "ended", "u2", "joined"));
        list.push_back(call("k1", "active", "u2", "joined"));
        list.push_back(call("k2", "ringing", "u2", "invited"));
        list.push_back(call("k3", "active", "u2", "joined"));
        list.push_back(call("k4", "ringing", "u2", "invited"));
        server->enqueue("GET", "/api/v1/calls?limit=100", ScriptedResponse::json(200, dumpJson(list)));
        await(state().loadCalls());
        QCOMPARE(state().calls().size(), 5);
        QCOMPARE(idOf(state().activeCall()), QStringLiteral("k1"));
        QCOMPARE(idOf(state().incomingCall()), QStringLiteral("k2"));
        QCOMPARE(state().calls().first().id, QStringLiteral("k0")); // the server's order
    }

    void realtimeCallEvents()
    {
        // A call this user started and has not joined never rings here.
        state()._onCallEvent(QStringLiteral("call.updated"), callEvent("call.updated", call("k1", "ringing", "u1", "invited")));
        QVERIFY(!state().incomingCall());
        // Started by u2, this call does ring. Its second is 5 against 0 for k1, which puts it
        // first in the history.
        state()._onCallEvent(QStringLiteral("call.started"), callEvent("call.started", call("k2", "ringing", "u2", "invited", "chat-1", 5)));
        QCOMPARE(idOf(state().incomingCall()), QStringLiteral("k2"));
        QCOMPARE(state().calls().first().id, QStringLiteral("k2")); // newest first
        // The user's own state is still "invited" here; the status "missed" alone is enough to
        // stop the ringing.
        state()._onCallEvent(QStringLiteral("call.updated"), callEvent("call.updated", call("k2", "missed", "u2", "invited", "chat-1", 5)));
        QVERIFY(!state().incomingCall());
        state()._onCallEvent(QStringLiteral("call.updated"), callEvent("call.updated", call("k3", "active", "u2", "joined")));
        QCOMPARE(idOf(state().activeCall()), QStringLiteral("k3"));
        // The reverse case: the call goes on as "active", but this user has left it, so it is no
        // longer the active call here.
        state()._onCallEvent(QStringLiteral("call.updated"), callEvent("call.updated", call("k3", "active", "u2", "left")));
        QVERIFY(!state().activeCall());
        const int count = state().calls().size();
        // The id is a number and the other fields are absent. Such an event must neither throw nor
        // add an entry to the history.
        state()._onCallEvent(QStringLiteral("call.updated"), Json::parse(R"({"type":"call.updated","call":{"id":5}})"));
        QCOMPARE(state().calls().size(), count);
    }

    // The limit of 100 is shared by all calls and not counted per call. The 101st signal of kA
    // pushes out its number 0, and the one signal of kB then pushes out number 1, which leaves 2
    // to 100 for kA.
    void queueKeepsTheLast100PerArrival()
    {
        for (int i = 0; i < 101; ++i)
            state()._onCallEvent(QStringLiteral("call.signal"), signalEvent(QStringLiteral("kA"), plainSignal(i)));
        state()._onCallEvent(QStringLiteral("call.signal"), signalEvent(QStringLiteral("kB"), plainSignal(0)));
        // Plain signals are delivered as they arrive: nothing to wait for.
        QCOMPARE(state().takePendingCallSignals(QStringLiteral("kB")).size(), 1);
        const QList<Json> a = state().takePendingCallSignals(QStringLiteral("kA"));
        QCOMPARE(a.size(), 99); // 102 arrived, 100 kept, kB's taken
        QCOMPARE(a.first()["signal"]["n"].get<int>(), 2);
        QCOMPARE(a.last()["signal"]["n"].get<int>(), 100);
        // Taking the signals removes them, so a second call for the same id finds nothing.
        QVERIFY(state().takePendingCallSignals(QStringLiteral("kA")).isEmpty());
    }

    // The first signal needs the chat key from the server; the second is plain. The second
    // must still be delivered after the first, and each must be opened.
    void signalsAreOpenedInOrder()
    {
        anna->initialize();
        boris->initialize();
        registry->serve(kChat).listedSessions = {QStringLiteral("s-A1"), QStringLiteral("s-B1")};
        state()._onCallEvent(QStringLiteral("call.updated"), callEvent("call.updated", call("k1", "active", "u2", "joined")));

        const QString clientId = QStringLiteral("sig-1");
        // The sealed text is the JSON of the whole signal. The sender u2 and the client id passed
        // here are the same values that the event carries in the open, as fromUserId and clientId.
        const auto sealed = await(boris->e2ee().encryptText(kChat, QStringLiteral("u2"), clientId,
                                                             QString::fromUtf8(dumpJson(plainSignal(1))), boris->request()));
        QVERIFY(sealed);
        Json protectedSignal = Json::object();
        protectedSignal["type"] = "encrypted";
        protectedSignal["clientId"] = toStd(clientId);
        const Json payload = sealed->toJson();
        // The fields of the payload are laid beside type and clientId in one flat object, which is
        // the form in which a sealed signal travels.
        for (const auto &[key, value] : payload.items())
            protectedSignal[key] = value;

        QList<int> delivered;
        // With a listener connected the signals are emitted and not queued, which is why the queue
        // is expected to be empty at the end.
        connect(&state(), &AppState::callSignals, this, [&](const Json &e) { delivered.append(e["signal"]["n"].get<int>()); });
        state()._onCallEvent(QStringLiteral("call.signal"), signalEvent(QStringLiteral("k1"), protectedSignal));
        state()._onCallEvent(QStringLiteral("call.signal"), signalEvent(QStringLiteral("k1"), plainSignal(2)));
        // A protected signal for a call nobody knows, and a damaged one, are dropped without
        // holding up the rest.
        state()._onCallEvent(QStringLiteral("call.signal"), signalEvent(QStringLiteral("unknown"), protectedSignal));
        // Works on a copy and replaces only the mac, so the signal is well formed apart from the
        // failing authentication.
        Json damaged = protectedSignal;
        damaged["mac"] = "AAAA";
        state()._onCallEvent(QStringLiteral("call.signal"), signalEvent(QStringLiteral("k1"), damaged));
        // Arrives after the two signals that are dropped; its delivery shows that they did not
        // block the line.
        state()._onCallEvent(QStringLiteral("call.signal"), signalEvent(QStringLiteral("k1"), plainSignal(3)));
        // The whole list is compared, so a swapped, repeated or wrongly delivered signal fails the
        // test as much as a missing one.
        QTRY_COMPARE(delivered, (QList<int>{1, 2, 3}));
        QVERIFY(state().takePendingCallSignals(QStringLiteral("k1")).isEmpty());
    }

    // No channel has been opened, so the failure must be thrown by the call itself. The flag
    // becomes true only if the message matches as well.
    void sendingNeedsAReadyChannel()
    {
        bool raised = false;
        try {
            state().sendCallSignal(QStringLiteral("k1"), QStringLiteral("u2"), plainSignal(1));
        } catch (const ApiFailure &failure) {
            raised = failure.message() == QStringLiteral("Соединение для звонка потеряно.");
        }
        QVERIFY(raised);
    }

    // A signal accepted while the channel was ready but sealed after it dropped waits for the
    // next "ready" and leaves before the signals that follow it.
    void signalsSealedWhileReconnectingLeaveAfterReady()
    {
        joinSealedCallOnAReadyChannel();

        // Accepted because the channel is ready at this moment; the sealing goes on after the call
        // has returned.
        state().sendCallSignal(QStringLiteral("k1"), QStringLiteral("u2"), plainSignal(1));
        // The channel ends while the first signal is still being sealed.
        state()._onRealtimeDisconnected();
        QVERIFY(!state().realtimeReady());
        // Waiting for the count to reach 1 makes sure the signal is sealed and parked before the
        // channel comes back; otherwise the test could pass without ever holding one.
        QTRY_COMPARE(state().heldCallSignalCount(), 1);
        const int beforeReconnect = server->realtimeReceived().size();

        connectReady(2);
        // Needs no sealing because its call is unknown, so it could overtake the held signal if
        // the order were not kept.
        state().sendCallSignal(QStringLiteral("no-such-call"), QStringLiteral("u2"), plainSignal(2));
        // Three frames are expected on the new connection: authenticate, the held signal and this
        // plain one, in that order.
        QTRY_COMPARE(server->realtimeReceived().size(), beforeReconnect + 3);
        const Json authenticate = Json::parse(server->realtimeReceived().at(beforeReconnect).toStdString());
        const Json held = Json::parse(server->realtimeReceived().at(beforeReconnect + 1).toStdString());
        const Json next = Json::parse(server->realtimeReceived().at(beforeReconnect + 2).toStdString());
        QCOMPARE(authenticate["type"].get<std::string>(), std::string("authenticate"));
        QCOMPARE(held["callId"].get<std::string>(), std::string("k1"));
        QCOMPARE(held["signal"]["type"].get<std::string>(), std::string("encrypted"));
        QCOMPARE(next["signal"]["n"].get<int>(), 2);
        QCOMPARE(state().heldCallSignalCount(), 0);
        // A signal that was only delayed must not be reported as a lost connection.
        QVERIFY(state().lastErrorText() != QStringLiteral("Соединение для звонка потеряно."));
        await(state()._disconnectRealtime());
    }

    // More than 100 signals waiting: the oldest goes, and the call is told the link was lost.
    void heldSignalsBeyondTheBoundFailVisibly()
    {
        joinSealedCallOnAReadyChannel();
        // The first needs the chat key from the server, so all of them are still waiting
        // for it when the channel ends.
        for (int n = 0; n <= AppState::kPendingCallSignalLimit; ++n)
            state().sendCallSignal(QStringLiteral("k1"), QStringLiteral("u2"), plainSignal(n));
        state()._onRealtimeDisconnected();
        QTRY_COMPARE(state().lastErrorText(), QStringLiteral("Соединение для звонка потеряно."));
        // Only the surplus signal is given up; the others stay held for the next "ready".
        QCOMPARE(state().heldCallSignalCount(), AppState::kPendingCallSignalLimit);
        await(state()._disconnectRealtime());
    }

    // Sealing the first signal takes round trips to the server; the plain second one must
    // still leave after it.
    void signalsGoOutInOrderSealedWhereTheChatHasAKey()
    {
        joinSealedCallOnAReadyChannel();
        QCOMPARE(server->realtimeReceived().size(), 1); // the authenticate frame
        const int before = server->realtimeReceived().size();

        state().sendCallSignal(QStringLiteral("k1"), QStringLiteral("u2"), plainSignal(1));
        state().sendCallSignal(QStringLiteral("no-such-call"), QStringLiteral("u2"), plainSignal(2));
        QTRY_COMPARE(server->realtimeReceived().size(), before + 2);
        QList<Json> frames;
        for (int i = before; i < before + 2; ++i)
            frames.append(Json::parse(server->realtimeReceived().at(i).toStdString()));
        QCOMPARE(frames[0]["callId"].get<std::string>(), std::string("k1"));
        QCOMPARE(frames[0]["signal"]["type"].get<std::string>(), std::string("encrypted"));
        // "candidate" is the kind of the plain signal, so finding it anywhere in the frame would
        // mean that content left unsealed.
        QVERIFY(!dumpJson(frames[0]).contains("candidate"));
        QCOMPARE(frames[1]["signal"]["n"].get<int>(), 2); // no call: plain

        // The other side opens the sealed one.
        const Json s = frames[0]["signal"];
        // The client id is read from the frame, since boris has to open the signal with the value
        // under which anna sealed it.
        const auto opened = await(boris->e2ee().decryptText(kChat, QStringLiteral("u1"), fromStd(s["clientId"].get<std::string>()),
                                                            E2eePayload::fromJson(s), boris->request()));
        // If the signal cannot be opened, the empty text makes the comparison fail instead of
        // reading an empty optional.
        QCOMPARE(opened.value_or(QString()).toUtf8(), dumpJson(plainSignal(1)));
        await(state()._disconnectRealtime());
    }
};

// Runs the tests with a QCoreApplication: the waits need an event loop but no display. The moc
// include below is required because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestCalls)
#include "test_calls.moc"
