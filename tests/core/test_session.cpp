// Session lifecycle against the scripted server: start, restore, sign-in, profile, the
// messenger start and resume, sign-out.

#include "core/app_state.h"
#include "support/memory_stores.h"
#include "support/script_server.h"
#include "support/test_runtime.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace kestalunid;
using namespace kestalunid::testing;

namespace {
// The two profiles differ in what decides needsProfile(): this one has a user name and counts as
// registered, while the next has none and sends the user to the profile form.
const QByteArray kProfile = R"({"id":"u1","username":"anna","displayName":"Анна","bio":"","avatarUrl":null})";
const QByteArray kNewProfile = R"({"id":"u1","displayName":"Анна"})";
const QByteArray kTokens = R"({"accessToken":"A1","refreshToken":"R1"})";
// Must equal the message in the 500 answer of answerMessengerLoads(), since that text is expected
// to arrive in lastErrorText() unchanged.
const QString kListRefused = QStringLiteral("Список недоступен.");
const QByteArray kChats = R"([{"id":"c1","type":"group","createdAt":"2024-05-01T09:30:00Z","updatedAt":"2024-05-01T09:30:00Z"}])";
// Two adjacent raw literals that the compiler joins into one JSON text; the same is done for the
// calls below.
const QByteArray kArchived = R"([{"id":"a1","type":"group","createdAt":"2024-05-01T09:30:00Z","updatedAt":"2024-05-01T09:30:00Z",)"
                             R"("archivedAt":"2024-05-01T09:31:00Z"}])";
const QByteArray kContacts = R"([{"id":"u2","displayName":"Пётр","isContact":true}])";
const QByteArray kCalls = R"([{"id":"k1","chatId":"c1","initiatedBy":"u2","kind":"audio","status":"ended",)"
                          R"("createdAt":"2024-05-01T09:30:00Z"}])";
} // namespace

// Drives a whole AppState through its session against the scripted server. Tests seed the store or
// script a sign-in, await one lifecycle call, and compare the state, the stored entries and the
// recorded requests. For the messenger tests the order matters: answerMessengerLoads() first, then
// startMessenger(), because the lists are requested as soon as a registered user is signed in.
class TestSession : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptServer> server;
    // Unlike the state, the store and the preferences are made only in init(), so entries put
    // there survive a further makeState() within a test.
    std::shared_ptr<MemorySecureStore> store;
    std::shared_ptr<MemoryPreferences> prefs;
    std::unique_ptr<AppState> state;

    // Only the state is rebuilt. A new state on the same store and preferences behaves like a
    // fresh start of the application on the same device.
    void makeState(const QString &base)
    {
        state = std::make_unique<AppState>(AppConfig{base}, PlatformServices{store, prefs});
    }

    // What the server answers a running messenger: one entry in each list, except the list
    // named in `refusedList`, which is refused. `loadingSeen` tells whether the chat list
    // was asked for while the client showed its progress mark.
    QByteArray refusedList;
    bool loadingSeen = false;
    void answerMessengerLoads()
    {
        server->on("PUT", "/api/v1/e2ee/device-key", [](const RecordedRequest &) { return ScriptedResponse::json(200, "{}"); });
        // Reads refusedList when a request arrives, not when the handler is registered. A test can
        // therefore change which list is refused between start and resume without scripting the
        // answers again.
        const auto list = [this](const QByteArray &name, const QByteArray &entries) {
            return name == refusedList ? ScriptedResponse::json(500, R"({"message":"Список недоступен."})")
                                       : ScriptedResponse::json(200, entries);
        };
        // Registered without a query, this handler serves both chat requests and tells them apart
        // by the recorded path, which does include the query. It runs in the client's process, so
        // it can read loading() at the very moment the request arrives.
        server->on("GET", "/api/v1/chats", [this, list](const RecordedRequest &request) {
            const bool archived = request.path.contains("archived=true");
            if (!archived)
                loadingSeen = state->loading();
            return archived ? list("archived", kArchived) : list("chats", kChats);
        });
        server->on("GET", "/api/v1/contacts", [list](const RecordedRequest &) { return list("contacts", kContacts); });
        server->on("GET", "/api/v1/calls", [list](const RecordedRequest &) { return list("calls", kCalls); });
    }

    // Signs in a registered user, which starts the messenger; waits until its realtime
    // channel has authenticated.
    void startMessenger()
    {
        // The profile has a user name, which is what makes the sign-in go on to start the
        // messenger.
        server->enqueue("GET", "/api/v1/users/me", ScriptedResponse::json(200, kProfile));
        await(state->completeQrLogin(Json::parse(kTokens.toStdString())));
        // Keeps the event loop running until the first message has come in over the channel. If it
        // never does, the macro returns from this helper only, so callers must check
        // currentTestFailed() before they go on.
        QTRY_COMPARE(server->realtimeReceived().size(), 1);
    }

    // The path is compared with its query, so the archived and the normal chat list are counted
    // separately.
    int requestCount(const char *method, const char *path) const
    {
        return int(server->requestsTo(method, path).size());
    }

private Q_SLOTS:
    void init()
    {
        server = std::make_unique<ScriptServer>();
        QVERIFY(server->start());
        server->trustInThisProcess();
        store = std::make_shared<MemorySecureStore>();
        prefs = std::make_shared<MemoryPreferences>();
        makeState(server->apiBase());
        // Qt Test uses one test object for all functions and rows, so plain members keep their
        // values until they are reset here.
        refusedList.clear();
        loadingSeen = false;
    }

    void startWithoutStoredSessionMakesNoRequest()
    {
        // The spy is attached before the call, so the count below covers the whole start: one
        // notification in all, although several properties settle.
        QSignalSpy changed(state.get(), &AppState::changed);
        await(state->initialize());
        QVERIFY(state->initialized());
        QVERIFY(!state->signedIn());
        QVERIFY(server->requests().isEmpty());
        QCOMPARE(changed.count(), 1);
        // The placeholder name shown while no profile is loaded.
        QCOMPARE(state->displayName(), QStringLiteral("Мой профиль"));
        QCOMPARE(state->currentUserId(), QString());
    }

    void startWithStoredSessionRestoresIt_data()
    {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<bool>("needsProfile");
        QTest::newRow("registered") << kProfile << false;
        QTest::newRow("no user name yet") << kNewProfile << true;
    }
    void startWithStoredSessionRestoresIt()
    {
        QFETCH(QByteArray, profile);
        QFETCH(bool, needsProfile);
        // A token left by an earlier run. The start trades R0 for A1 and R1, stores R1, and then
        // loads the profile with A1.
        store->entries.insert(QStringLiteral("refreshToken"), QStringLiteral("R0"));
        server->enqueue("POST", "/api/v1/auth/refresh", ScriptedResponse::json(200, kTokens));
        server->enqueue("GET", "/api/v1/users/me", ScriptedResponse::json(200, profile));
        await(state->initialize());
        QVERIFY(state->signedIn());
        QCOMPARE(state->needsProfile(), needsProfile);
        QCOMPARE(state->currentUserId(), QStringLiteral("u1"));
        QCOMPARE(store->entries.value(QStringLiteral("refreshToken")), QStringLiteral("R1"));
        // Only the first two requests are examined by position, since a registered profile also
        // starts the messenger and more may follow.
        QCOMPARE(QString::fromUtf8(server->requests().first().body), QStringLiteral(R"({"refreshToken":"R0"})"));
        QCOMPARE(server->requests().at(1).headers.value("authorization"), QByteArray("Bearer A1"));
    }

    void startOfflineKeepsStoredTokenAndShowsSignIn()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        // Points the client at a port where nobody listens. The store is kept, so R0 can be
        // inserted afterwards.
        makeState(QStringLiteral("https://127.0.0.1:%1/api/v1").arg(port));
        store->entries.insert(QStringLiteral("refreshToken"), QStringLiteral("R0"));
        // The failed connection does not escape from initialize(). Nobody has rejected R0, so it
        // stays stored and a later start can still use it.
        await(state->initialize());
        QVERIFY(state->initialized());
        QVERIFY(!state->signedIn());
        QCOMPARE(store->entries.value(QStringLiteral("refreshToken")), QStringLiteral("R0"));
    }

    void startWithProfileFailureClearsAccessToken()
    {
        store->entries.insert(QStringLiteral("refreshToken"), QStringLiteral("R0"));
        server->enqueue("POST", "/api/v1/auth/refresh", ScriptedResponse::json(200, kTokens));
        // A list where a profile object is expected. By then the renewal has succeeded, so R1 has
        // already replaced R0 in the store; only the access token in memory is dropped.
        server->enqueue("GET", "/api/v1/users/me", ScriptedResponse::json(200, "[]"));
        await(state->initialize());
        QVERIFY(!state->signedIn());
        QCOMPARE(store->entries.value(QStringLiteral("refreshToken")), QStringLiteral("R1"));
    }

    // Anything but a JSON object counts as no settings at all, and the start goes on without an
    // error.
    void appearanceFromPreferences_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("object") << R"({"themeMode":"dark","fontSize":16})" << QByteArray(R"({"themeMode":"dark","fontSize":16})");
        QTest::newRow("list ignored") << "[]" << QByteArray("{}");
        QTest::newRow("garbage ignored") << "abc" << QByteArray("{}");
    }
    void appearanceFromPreferences()
    {
        QFETCH(QString, stored);
        QFETCH(QByteArray, expected);
        prefs->texts.insert(QStringLiteral("appearance"), stored);
        await(state->initialize());
        // The dump keeps the stored key order; sorted keys would put fontSize before themeMode.
        QCOMPARE(dumpJson(state->appearance()), expected);
    }

    void verifyNewUser()
    {
        server->enqueue("POST", "/api/v1/auth/email/verify-code",
                        ScriptedResponse::json(200, R"({"accessToken":"A1","refreshToken":"R1","isNewUser":true})"));
        server->enqueue("GET", "/api/v1/users/me", ScriptedResponse::json(200, kNewProfile));
        QSignalSpy changed(state.get(), &AppState::changed);
        // The returned value reflects isNewUser from the answer, which tells the caller to ask for
        // a profile next.
        QVERIFY(await(state->verify(QStringLiteral("anna@example.org"), QStringLiteral("123456"))));
        // Compared as text, so the order of the keys and the device description count, not just
        // the values.
        QCOMPARE(QString::fromUtf8(server->requests().first().body),
                 QStringLiteral(R"({"email":"anna@example.org","code":"123456","device":{"name":"Kestalunid windows","platform":"windows"}})"));
        QVERIFY(state->needsProfile());
        QVERIFY(!state->loading());
        QCOMPARE(server->requests().size(), 2); // no messenger start for a new user
        QVERIFY(changed.count() >= 1);
        QCOMPARE(store->entries.value(QStringLiteral("refreshToken")), QStringLiteral("R1"));
    }

    void verifyFailureRaisesServerText()
    {
        server->enqueue("POST", "/api/v1/auth/email/verify-code", ScriptedResponse::json(400, R"({"message":"Неверный код."})"));
        // The server's sentence reaches the caller unchanged, and the refused code leaves no
        // session behind.
        QCOMPARE(failureOf(state->verify(QStringLiteral("a@b.c"), QStringLiteral("000000"))), QStringLiteral("Неверный код."));
        QVERIFY(!state->signedIn());
    }

    void completeQrLoginAdoptsTokens()
    {
        server->enqueue("GET", "/api/v1/users/me", ScriptedResponse::json(200, kProfile));
        await(state->completeQrLogin(Json::parse(kTokens.toStdString())));
        QVERIFY(state->signedIn() && !state->needsProfile());
        QCOMPARE(state->displayName(), QStringLiteral("Анна"));
        QCOMPARE(state->_me().username, QStringLiteral("anna"));
        // The profile answer has no such field: the client marks its own user as online by itself.
        QVERIFY(state->_me().online);
    }

    void saveProfileBody_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<bool>("avatarChanged");
        QTest::addColumn<QString>("expected");
        // The spaces go first, then a single leading @: " @@anna " becomes "@@anna" and is sent as
        // "@anna". As the avatar is unchanged, the body has no avatarUrl key at all.
        QTest::newRow("trimmed, first @ only") << " @@anna " << false
            << R"({"displayName":"Анна","username":"@anna","bio":"о себе"})";
        // A changed avatar with no value is sent as an explicit null, which differs from leaving
        // the key out.
        QTest::newRow("avatar cleared") << "anna" << true
            << R"({"displayName":"Анна","username":"anna","bio":"о себе","avatarUrl":null})";
    }
    void saveProfileBody()
    {
        QFETCH(QString, username);
        QFETCH(bool, avatarChanged);
        QFETCH(QString, expected);
        // Tokens alone, without a profile, so the user id checked at the end can only come from
        // the PATCH answer.
        await(state->tokens(Json::parse(kTokens.toStdString())));
        server->enqueue("PATCH", "/api/v1/users/me", ScriptedResponse::json(200, kProfile));
        // Name and bio are trimmed as well, including the line break at the end of the bio.
        await(state->saveProfile(QStringLiteral("  Анна "), username, QStringLiteral(" о себе\n"), std::nullopt, avatarChanged));
        QCOMPARE(QString::fromUtf8(server->requestsTo("PATCH", "/api/v1/users/me").first().body), expected);
        QCOMPARE(state->currentUserId(), QStringLiteral("u1"));
    }

    // A refused list leaves its text in `lastError`; the other lists still load, the progress
    // mark ends, the offline copy is not saved, and the realtime channel starts anyway.
    void messengerStartWithARefusedList_data()
    {
        QTest::addColumn<QByteArray>("refused");
        QTest::newRow("all lists load") << QByteArray();
        QTest::newRow("chats refused") << QByteArray("chats");
        QTest::newRow("archive refused") << QByteArray("archived");
        QTest::newRow("contacts refused") << QByteArray("contacts");
        QTest::newRow("calls refused") << QByteArray("calls");
    }
    void messengerStartWithARefusedList()
    {
        QFETCH(QByteArray, refused);
        refusedList = refused;
        answerMessengerLoads();
        startMessenger();
        // startMessenger() may have failed inside its own wait; without this return the checks
        // below would run on a half-started session.
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(state->lastErrorText(), refused.isEmpty() ? QString() : kListRefused);
        // Seen while the chat list was being requested; together with the next line it shows that
        // the progress mark was raised and then taken down again.
        QVERIFY(loadingSeen);
        QVERIFY(!state->loading());
        QCOMPARE(requestCount("GET", "/api/v1/chats?archived=false&limit=100"), 1);
        QCOMPARE(requestCount("GET", "/api/v1/chats?archived=true&limit=100"), 1);
        QCOMPARE(requestCount("GET", "/api/v1/contacts"), 1);
        QCOMPARE(requestCount("GET", "/api/v1/calls?limit=100"), 1);
        QCOMPARE(state->chats().size(), refused == "chats" ? 0 : 1);
        QCOMPARE(state->archivedChats().size(), refused == "archived" ? 0 : 1);
        QCOMPARE(state->contacts().size(), refused == "contacts" ? 0 : 1);
        QCOMPARE(state->calls().size(), refused == "calls" ? 0 : 1);
        // The offline copy is written only when every list has loaded, so one refusal is enough to
        // leave the key out.
        QCOMPARE(store->entries.contains(QStringLiteral("messenger.cache.u1")), refused.isEmpty());
        // The first message on the channel has to be the authentication with the current access
        // token. Parsing both sides makes the comparison independent of formatting.
        QVERIFY(parseJson(server->realtimeReceived().first()) == Json::parse(R"({"type":"authenticate","token":"A1"})"));
        // Closes the channel while the server still exists, since init() replaces the server
        // before the state when the next row begins.
        await(state->_disconnectRealtime());
    }

    // Resuming closes the channel, loads the four lists again (no encryption start, no cache
    // save), replaces or keeps the error text, and opens the channel again.
    void resumeReloadsListsAndReopensTheChannel_data()
    {
        QTest::addColumn<QByteArray>("refused");
        QTest::addColumn<QString>("error");
        QTest::newRow("lists load: the old error goes") << QByteArray() << QString();
        QTest::newRow("contacts refused") << QByteArray("contacts") << kListRefused;
    }
    void resumeReloadsListsAndReopensTheChannel()
    {
        QFETCH(QByteArray, refused);
        QFETCH(QString, error);
        // Starting with a refusal serves two checks: there is an old error for the resume to clear
        // or replace, and no offline copy exists, so one found later could only have been saved by
        // the resume.
        refusedList = "calls";
        answerMessengerLoads();
        startMessenger();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(state->lastErrorText(), kListRefused);
        QVERIFY(!store->entries.contains(QStringLiteral("messenger.cache.u1")));
        QCOMPARE(requestCount("PUT", "/api/v1/e2ee/device-key"), 1);

        // The handlers look this up on each request, so the change applies to the reloads right
        // away.
        refusedList = refused;
        await(state->resumeMessenger());
        QCOMPARE(state->lastErrorText(), error);
        QCOMPARE(requestCount("GET", "/api/v1/chats?archived=false&limit=100"), 2);
        QCOMPARE(requestCount("GET", "/api/v1/chats?archived=true&limit=100"), 2);
        QCOMPARE(requestCount("GET", "/api/v1/contacts"), 2);
        QCOMPARE(requestCount("GET", "/api/v1/calls?limit=100"), 2);
        QCOMPARE(state->calls().size(), 1); // refused at the start, loaded now
        QCOMPARE(requestCount("PUT", "/api/v1/e2ee/device-key"), 1);
        QVERIFY(!store->entries.contains(QStringLiteral("messenger.cache.u1")));
        QVERIFY(!state->loading());
        // The reopened channel authenticates again, so two messages on two connections are
        // expected: one from the start and one from the resume.
        QTRY_COMPARE(server->realtimeReceived().size(), 2);
        QCOMPARE(server->realtimeConnectionCount(), 2);
        QTRY_COMPARE(server->realtimeClients().size(), 1); // the first socket was closed
        QVERIFY(parseJson(server->realtimeReceived().last()) == Json::parse(R"({"type":"authenticate","token":"A1"})"));
        await(state->_disconnectRealtime());
    }

    // Resuming waits for one attempt to open the channel; an attempt that fails ends that
    // wait like one that succeeds, and the resume finishes.
    void resumeEndsWhenTheChannelCannotOpen()
    {
        answerMessengerLoads();
        // The channel is refused from the beginning, so startMessenger() cannot be used here: it
        // waits for an authentication that will never come. The sign-in is done by hand instead.
        server->setRealtimeAccepting(false);
        server->enqueue("GET", "/api/v1/users/me", ScriptedResponse::json(200, kProfile));
        await(state->completeQrLogin(Json::parse(kTokens.toStdString())));
        QTRY_COMPARE(server->requestsTo("GET", "/api/v1/realtime").size(), 1);

        // The flag is shared because a failing wait below leaves the test function while the
        // coroutine may still be running; a local bool would be gone when it writes.
        auto finished = std::make_shared<bool>(false);
        // The lambda captures nothing on purpose: it is destroyed at the end of this statement
        // while the coroutine continues. Parameters live in the coroutine's own frame, so the flag
        // pointer stays valid; the state is a reference to the member object.
        auto resuming = [](AppState &resumed, std::shared_ptr<bool> done) -> QCoro::Task<void> {
            co_await resumed.resumeMessenger();
            *done = true;
        }(*state, finished);
        QTRY_VERIFY(server->requestsTo("GET", "/api/v1/realtime").size() >= 2); // the resume's attempt, refused
        QTRY_VERIFY(*finished);
        // A channel that cannot open is not reported as an error; the lists have loaded, and only
        // realtimeReady() shows the difference.
        QVERIFY(!state->lastError());
        QVERIFY(!state->realtimeReady());
    }

    void resumeNeedsASession_data()
    {
        QTest::addColumn<bool>("withTokens");
        QTest::newRow("signed out") << false;
        QTest::newRow("tokens but no profile") << true;
    }
    void resumeNeedsASession()
    {
        QFETCH(bool, withTokens);
        // Every load would be answered, so an empty request list means that the client did not
        // ask, not that the server was unprepared.
        answerMessengerLoads();
        // tokens() sends nothing itself, so the expectation of no requests holds for both rows.
        if (withTokens)
            await(state->tokens(Json::parse(kTokens.toStdString())));
        await(state->resumeMessenger());
        QVERIFY(server->requests().isEmpty());
        QCOMPARE(server->realtimeConnectionCount(), 0);
    }

    void logoutOfflineRemovesThisUsersData()
    {
        // Restores a full session first, because the sign-out needs the user id u1 to know which
        // entries belong to this user.
        store->entries.insert(QStringLiteral("refreshToken"), QStringLiteral("R0"));
        server->enqueue("POST", "/api/v1/auth/refresh", ScriptedResponse::json(200, kTokens));
        server->enqueue("GET", "/api/v1/users/me", ScriptedResponse::json(200, kProfile));
        prefs->texts.insert(QStringLiteral("appearance"), QStringLiteral(R"({"themeMode":"dark"})"));
        await(state->initialize());
        QVERIFY(state->signedIn());

        store->entries.insert(QStringLiteral("messenger.cache.u1"), QStringLiteral("{}"));
        store->entries.insert(QStringLiteral("messenger.draft.u1.c1"), QStringLiteral("привет"));
        store->entries.insert(QStringLiteral("messenger.draft.u2.c1"), QStringLiteral("чужой"));
        store->entries.insert(QStringLiteral("e2ee.identity"), QStringLiteral("key"));
        prefs->texts.insert(QStringLiteral("messenger.draft.u1.c2"), QStringLiteral("старый"));
        // u10 begins with u1, so deleting by the prefix "messenger.draft.u1" would take this draft
        // as well; the dot after the id has to be part of the match.
        prefs->texts.insert(QStringLiteral("messenger.draft.u10.c2"), QStringLiteral("другой пользователь"));

        server.reset(); // the server is gone: both server calls fail
        // Completes although the server cannot be reached: local data is removed whether or not
        // the server hears of the sign-out.
        await(state->logout());

        QVERIFY(!state->signedIn());
        QCOMPARE(state->currentUserId(), QString());
        // The device identity made by the messenger start stays, like every encryption key.
        QCOMPARE(store->entries.keys(), (QList<QString>{QStringLiteral("e2ee.identity"), QStringLiteral("e2ee.identity.u1.private"),
                                                        QStringLiteral("e2ee.identity.u1.public"), QStringLiteral("messenger.draft.u2.c1")}));
        // Drafts are removed from the preferences too, not only from the secure store. The
        // appearance belongs to the device and stays, both stored and in memory.
        QCOMPARE(prefs->texts.keys(), (QList<QString>{QStringLiteral("appearance"), QStringLiteral("messenger.draft.u10.c2")}));
        QCOMPARE(dumpJson(state->appearance()), QByteArray(R"({"themeMode":"dark"})"));
    }

    void logoutStoreFailureIsRaised()
    {
        // No profile is scripted, so the sign-in may fail. The second handler swallows that error,
        // which leaves the outcome of the test to logout() alone.
        await(state->completeQrLogin(Json::parse(kTokens.toStdString())).then([] {}, [](const std::exception &) {}));
        // Switched on only after the sign-in, whose own writes must still work.
        store->failAll = true;
        bool raised = false;
        // Unlike an unreachable server, a failing store is not passed over: the caller has to
        // learn that local data may remain.
        try {
            await(state->logout());
        } catch (const StoreError &) {
            raised = true;
        }
        QVERIFY(raised);
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "test_session.moc"
