// The client core against the local server: sign-in by e-mail code, registration, a
// stored session restored at start, and token renewal after the access token expired.

#include "core/app_state.h"
#include "devserver_harness.h"
#include "support/memory_stores.h"
#include "support/test_runtime.h"

#include <QTest>

using namespace kestalunid;
using namespace kestalunid::testing;

// The suite drives the real AppState against a server started afresh for each test, with in-memory
// stores in place of the platform's. A Client bundles a state with its stores, so a test can watch
// both the behaviour and the tokens that were saved. The calls keep a fixed order: initialize,
// then a code request, then verify, then saveProfile. Sign-in codes are read back through the
// harness, and its request log shows how often a token renewal took place.
class TestDevServerClient : public QObject {
    Q_OBJECT
    std::unique_ptr<DevServerHarness> harness;

    // The stores are shared pointers because the struct and the AppState's PlatformServices both
    // refer to them, which lets a test read or fill the entries the state works with. The state is
    // declared last, so it is destroyed before the struct lets go of the stores.
    struct Client {
        std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
        std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
        std::unique_ptr<AppState> state;
    };
    // The harness must be running already, since its base address is copied into the configuration
    // here. A client made before a harness is replaced would still point at the old one.
    Client makeClient()
    {
        Client client;
        AppConfig config{harness->apiBase()};
        // The short unit keeps the waits between realtime reconnects small, so that the reconnect
        // in the idle test fits its 15 second limit.
        config.realtime.backoffUnit = std::chrono::milliseconds(100);
        client.state = std::make_unique<AppState>(config, PlatformServices{client.store, client.prefs});
        return client;
    }
    // A new user, signed in with a user name.
    Client registeredClient(const QString &email, const QString &username)
    {
        Client client = makeClient();
        await(client.state->initialize());
        // The argument is evaluated before verify is called, so the server has issued the code by
        // the time it is checked.
        await(client.state->verify(email, requestCode(client, email)));
        await(client.state->saveProfile(username, username, QString(), std::nullopt, false));
        return client;
    }
    // The request is awaited before the harness is asked for the code, because there is no code
    // for the address until the server has handled it.
    QString requestCode(Client &client, const QString &email)
    {
        Json body = Json::object();
        body["email"] = email.toStdString();
        await(client.state->request(QStringLiteral("POST"), QStringLiteral("/auth/email/request-code"), body));
        return harness->codeFor(email);
    }
    // Each comparison adds 0 or 1, so the sum is the number of renewals logged since the log was
    // last cleared. The default value keeps an entry without a path from throwing.
    int refreshCount()
    {
        int count = 0;
        for (const Json &r : harness->hook("GET", "requests").body)
            count += r.value("path", "") == "/api/v1/auth/refresh";
        return count;
    }

private Q_SLOTS:
    void init()
    {
        harness = std::make_unique<DevServerHarness>();
        // Qt Test skips the test function when init fails, so no test runs without a server.
        QVERIFY(harness->start());
    }
    void cleanup() { harness.reset(); }

    void signInRegisterAndRestore()
    {
        Client client = makeClient();
        await(client.state->initialize());
        const QString code = requestCode(client, QStringLiteral("anna@example.ru"));
        // The wrong guess is 000000 unless that happens to be the real code, in which case it is
        // 111111, so it can't match by chance. The real code is accepted afterwards, which shows
        // that one failed attempt doesn't use it up.
        QCOMPARE(failureOf(client.state->verify(QStringLiteral("anna@example.ru"), QStringLiteral("000000") == code ? "111111" : "000000")),
                 QStringLiteral("Неверный код."));
        const bool isNew = await(client.state->verify(QStringLiteral("anna@example.ru"), code));
        QVERIFY(isNew);
        QVERIFY(client.state->signedIn());
        QVERIFY(client.state->needsProfile());
        // Spaces and the leading @ are input noise: " Анна " must become "Анна" and " @anna " must
        // become "anna".
        await(client.state->saveProfile(QStringLiteral(" Анна "), QStringLiteral(" @anna "), QString(), std::nullopt, false));
        QVERIFY(!client.state->needsProfile());
        QCOMPARE(client.state->displayName(), QStringLiteral("Анна"));
        QCOMPARE(QString::fromStdString(client.state->profile()["username"].get<std::string>()), QStringLiteral("anna"));

        const QString taken = failureOf(client.state->saveProfile(QStringLiteral("Анна"), QStringLiteral("kestalunid_bot"), QString(), std::nullopt, false));
        QCOMPARE(taken, QStringLiteral("Это имя пользователя уже занято."));

        // A new start with the stored refresh token restores the same user.
        Client again = makeClient();
        // The entries are copied into a separate store before initialize reads them. With a shared
        // store the comparison of refresh tokens below would compare a value with itself.
        again.store->entries = client.store->entries;
        await(again.state->initialize());
        QVERIFY(again.state->signedIn());
        QCOMPARE(again.state->currentUserId(), client.state->currentUserId());
        // Restoring the session replaced the refresh token in the second store, while the first
        // store still holds the earlier one.
        QVERIFY(again.store->entries.value(QStringLiteral("refreshToken")) != client.store->entries.value(QStringLiteral("refreshToken")));
    }

    void expiredAccessTokenIsRenewedOnce()
    {
        Client client = makeClient();
        await(client.state->initialize());
        await(client.state->verify(QStringLiteral("boris@example.ru"), requestCode(client, QStringLiteral("boris@example.ru"))));
        await(client.state->saveProfile(QStringLiteral("Борис"), QStringLiteral("boris"), QString(), std::nullopt, false));
        const QString before = client.store->entries.value(QStringLiteral("refreshToken"));
        // Clearing the log leaves the sign-in traffic out of the count.
        harness->hook("DELETE", "requests");
        Json all = Json::object();
        harness->hook("POST", "expire-access", all);
        // The caller gets a normal answer: the refusal, the renewal and the repeated request all
        // happen inside request.
        const Json me = await(client.state->request(QStringLiteral("GET"), QStringLiteral("/users/me")));
        QCOMPARE(QString::fromStdString(me["username"].get<std::string>()), QStringLiteral("boris"));
        QCOMPARE(refreshCount(), 1);
        QVERIFY(client.store->entries.value(QStringLiteral("refreshToken")) != before);
        // Once renewed, the next call needs no renewal.
        await(client.state->request(QStringLiteral("GET"), QStringLiteral("/contacts")));
        QCOMPARE(refreshCount(), 1);
    }

    // The access token runs out while the client sits idle; when its realtime socket drops,
    // the server refuses the old token, and the client must renew it instead of retrying with
    // it for ever.
    void idleClientPastTokenExpiryStillReceivesMessages()
    {
        devserver::ServerOptions options;
        options.accessTtl = std::chrono::seconds(2);
        // This replaces the harness from init, and it must happen before any client is made.
        // Access tokens now last 2 seconds, so the 2500 ms wait below outlasts them.
        harness = std::make_unique<DevServerHarness>(options);
        QVERIFY(harness->start());
        Client anna = registeredClient(QStringLiteral("anna@example.ru"), QStringLiteral("anna"));
        Client boris = registeredClient(QStringLiteral("boris@example.ru"), QStringLiteral("boris"));
        const ChatModel chat = await(boris.state->createDirectChat(anna.state->currentUserId()));
        await(anna.state->initializeMessenger());
        QTRY_VERIFY(anna.state->realtimeReady());

        QTest::qWait(2500); // idle past the token's lifetime
        QVERIFY(harness->restart()); // every socket drops
        // The drop has to be seen first, or the next check could pass on the old connection's
        // state.
        QTRY_VERIFY(!anna.state->realtimeReady());
        QTRY_VERIFY_WITH_TIMEOUT(anna.state->realtimeReady(), 15000);

        QList<ChatMessage> arrived;
        // The handler is connected before Boris sends, so the signal can't be missed.
        QObject::connect(anna.state.get(), &AppState::incomingMessages, anna.state.get(),
                         [&](const ChatMessage &message) { arrived.append(message); });
        await(boris.state->sendText(chat.id, QStringLiteral("Ты здесь?")));
        QTRY_COMPARE(arrived.size(), 1);
        QCOMPARE(arrived[0].text, QStringLiteral("Ты здесь?"));
        await(anna.state->_disconnectRealtime());
    }

    void serverMessagesReachTheClientUnchanged()
    {
        Client client = makeClient();
        await(client.state->initialize());
        await(client.state->verify(QStringLiteral("vera@example.ru"), requestCode(client, QStringLiteral("vera@example.ru"))));
        Json bad = Json::object();
        // The name is long enough but starts with a digit, so the rule about the first letter
        // refuses it.
        bad["username"] = "9lives";
        QCOMPARE(failureOf(client.state->request(QStringLiteral("PATCH"), QStringLiteral("/users/me"), bad)),
                 QStringLiteral("Имя пользователя: от 3 до 32 латинских букв, цифр и _, начиная с буквы."));
        QCOMPARE(failureOf(client.state->request(QStringLiteral("GET"), QStringLiteral("/chats/unknown/messages?limit=50"))),
                 QStringLiteral("Чат не найден."));
    }
};

QTEST_GUILESS_MAIN(TestDevServerClient)
#include "test_devserver_client.moc"
