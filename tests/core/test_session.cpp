// Session lifecycle against the scripted server: start, restore, sign-in, profile, sign-out.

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
const QByteArray kProfile = R"({"id":"u1","username":"anna","displayName":"Анна","bio":"","avatarUrl":null})";
const QByteArray kNewProfile = R"({"id":"u1","displayName":"Анна"})";
const QByteArray kTokens = R"({"accessToken":"A1","refreshToken":"R1"})";
} // namespace

class TestSession : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptServer> server;
    std::shared_ptr<MemorySecureStore> store;
    std::shared_ptr<MemoryPreferences> prefs;
    std::unique_ptr<AppState> state;

    void makeState(const QString &base)
    {
        state = std::make_unique<AppState>(AppConfig{base}, PlatformServices{store, prefs});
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
    }

    void startWithoutStoredSessionMakesNoRequest()
    {
        QSignalSpy changed(state.get(), &AppState::changed);
        await(state->initialize());
        QVERIFY(state->initialized());
        QVERIFY(!state->signedIn());
        QVERIFY(server->requests().isEmpty());
        QCOMPARE(changed.count(), 1);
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
        store->entries.insert(QStringLiteral("refreshToken"), QStringLiteral("R0"));
        server->enqueue("POST", "/api/v1/auth/refresh", ScriptedResponse::json(200, kTokens));
        server->enqueue("GET", "/api/v1/users/me", ScriptedResponse::json(200, profile));
        await(state->initialize());
        QVERIFY(state->signedIn());
        QCOMPARE(state->needsProfile(), needsProfile);
        QCOMPARE(state->currentUserId(), QStringLiteral("u1"));
        QCOMPARE(store->entries.value(QStringLiteral("refreshToken")), QStringLiteral("R1"));
        QCOMPARE(QString::fromUtf8(server->requests().first().body), QStringLiteral(R"({"refreshToken":"R0"})"));
        QCOMPARE(server->requests().at(1).headers.value("authorization"), QByteArray("Bearer A1"));
    }

    void startOfflineKeepsStoredTokenAndShowsSignIn()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        makeState(QStringLiteral("https://127.0.0.1:%1/api/v1").arg(port));
        store->entries.insert(QStringLiteral("refreshToken"), QStringLiteral("R0"));
        await(state->initialize());
        QVERIFY(state->initialized());
        QVERIFY(!state->signedIn());
        QCOMPARE(store->entries.value(QStringLiteral("refreshToken")), QStringLiteral("R0"));
    }

    void startWithProfileFailureClearsAccessToken()
    {
        store->entries.insert(QStringLiteral("refreshToken"), QStringLiteral("R0"));
        server->enqueue("POST", "/api/v1/auth/refresh", ScriptedResponse::json(200, kTokens));
        server->enqueue("GET", "/api/v1/users/me", ScriptedResponse::json(200, "[]"));
        await(state->initialize());
        QVERIFY(!state->signedIn());
        QCOMPARE(store->entries.value(QStringLiteral("refreshToken")), QStringLiteral("R1"));
    }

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
        QCOMPARE(dumpJson(state->appearance()), expected);
    }

    void verifyNewUser()
    {
        server->enqueue("POST", "/api/v1/auth/email/verify-code",
                        ScriptedResponse::json(200, R"({"accessToken":"A1","refreshToken":"R1","isNewUser":true})"));
        server->enqueue("GET", "/api/v1/users/me", ScriptedResponse::json(200, kNewProfile));
        QSignalSpy changed(state.get(), &AppState::changed);
        QVERIFY(await(state->verify(QStringLiteral("anna@example.org"), QStringLiteral("123456"))));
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
        QVERIFY(state->_me().online);
    }

    void saveProfileBody_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<bool>("avatarChanged");
        QTest::addColumn<QString>("expected");
        QTest::newRow("trimmed, first @ only") << " @@anna " << false
            << R"({"displayName":"Анна","username":"@anna","bio":"о себе"})";
        QTest::newRow("avatar cleared") << "anna" << true
            << R"({"displayName":"Анна","username":"anna","bio":"о себе","avatarUrl":null})";
    }
    void saveProfileBody()
    {
        QFETCH(QString, username);
        QFETCH(bool, avatarChanged);
        QFETCH(QString, expected);
        await(state->tokens(Json::parse(kTokens.toStdString())));
        server->enqueue("PATCH", "/api/v1/users/me", ScriptedResponse::json(200, kProfile));
        await(state->saveProfile(QStringLiteral("  Анна "), username, QStringLiteral(" о себе\n"), std::nullopt, avatarChanged));
        QCOMPARE(QString::fromUtf8(server->requestsTo("PATCH", "/api/v1/users/me").first().body), expected);
        QCOMPARE(state->currentUserId(), QStringLiteral("u1"));
    }

    void logoutOfflineRemovesThisUsersData()
    {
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
        prefs->texts.insert(QStringLiteral("messenger.draft.u10.c2"), QStringLiteral("другой пользователь"));

        server.reset(); // the server is gone: both server calls fail
        await(state->logout());

        QVERIFY(!state->signedIn());
        QCOMPARE(state->currentUserId(), QString());
        // The device identity made by the messenger start stays, like every encryption key.
        QCOMPARE(store->entries.keys(), (QList<QString>{QStringLiteral("e2ee.identity"), QStringLiteral("e2ee.identity.u1.private"),
                                                        QStringLiteral("e2ee.identity.u1.public"), QStringLiteral("messenger.draft.u2.c1")}));
        QCOMPARE(prefs->texts.keys(), (QList<QString>{QStringLiteral("appearance"), QStringLiteral("messenger.draft.u10.c2")}));
        QCOMPARE(dumpJson(state->appearance()), QByteArray(R"({"themeMode":"dark"})"));
    }

    void logoutStoreFailureIsRaised()
    {
        await(state->completeQrLogin(Json::parse(kTokens.toStdString())).then([] {}, [](const std::exception &) {}));
        store->failAll = true;
        bool raised = false;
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
