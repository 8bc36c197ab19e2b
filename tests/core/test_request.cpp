// The REST envelope against a scripted HTTPS server: headers, answers, errors, the body
// deadline and the single shared token renewal.

#include "core/app_state.h"
#include "support/memory_stores.h"
#include "support/script_server.h"
#include "support/test_runtime.h"

#include <QTest>
#include <QTcpServer>

using namespace kestalunid;
using namespace kestalunid::testing;

namespace {

// transportFailures() expects this one sentence for a stalled body, a dropped socket and a refused
// port alike, so it tells the user nothing about which of them happened. The tests compare whole
// strings; rewording the client's text means changing it here too.
const QString kConnection = QStringLiteral("Не удалось связаться с сервером. Проверьте подключение и адрес API.");
const QString kInsecure = QStringLiteral("Небезопасное соединение заблокировано. Сервер должен использовать HTTPS.");

// Has the shape of a sign-in or renewal answer, so it can go straight to AppState::tokens()
// without any server exchange.
Json tokenPair(const char *access, const char *refresh)
{
    return Json{{"accessToken", access}, {"refreshToken", refresh}};
}

} // namespace

// Sends requests through a real AppState to a scripted HTTPS server in the same process. A test
// first scripts the answers, then awaits state->request(), then checks three things: the returned
// value or error text, what the server recorded, and what is left in the token store. Renewal is
// judged mainly by counting requests to /auth/refresh, because a superfluous or missing renewal
// would often leave the visible result unchanged.
class TestRequest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptServer> server;
    // The same object is handed to AppState, so a test can read what was persisted and switch on
    // write failures from outside.
    std::shared_ptr<MemorySecureStore> store;
    std::unique_ptr<AppState> state;

    // Replaces the store together with the state, so tokens from an earlier signIn() are gone
    // afterwards: a test that needs its own configuration calls this first and signs in second.
    // The default answer limit is read from a default AppConfig, which keeps ordinary tests on the
    // client's own limit.
    void makeState(const QString &base, std::chrono::milliseconds bodyTimeout = std::chrono::seconds(15),
                   qint64 maxAnswerBytes = AppConfig().maxAnswerBytes)
    {
        store = std::make_shared<MemorySecureStore>();
        AppConfig config{base, bodyTimeout};
        config.maxAnswerBytes = maxAnswerBytes;
        state = std::make_unique<AppState>(config,
                                           PlatformServices{store, std::make_shared<MemoryPreferences>()});
    }
    // Adopts tokens directly, with no request and no profile. That is enough for signedIn() to be
    // true and for the refresh token to be in the store, which the renewal tests rely on.
    void signIn(const char *access = "A1", const char *refresh = "R1")
    {
        await(state->tokens(tokenPair(access, refresh)));
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row, so no queued
    // answer, recorded request or token carries over. The server must be running before apiBase()
    // is read into the configuration.
    void init()
    {
        server = std::make_unique<ScriptServer>();
        QVERIFY(server->start());
        server->trustInThisProcess();
        makeState(server->apiBase());
    }

    void headersWithAndWithoutToken()
    {
        // The query string is part of the scripted path here, so the test also shows that
        // request() passes it on unchanged.
        server->enqueue("GET", "/api/v1/chats?archived=true", ScriptedResponse::json(200, "[]"));
        QVERIFY(state->mediaHeaders().isEmpty());
        const Json answer = await(state->request(QStringLiteral("GET"), QStringLiteral("/chats?archived=true")));
        QVERIFY(answer.is_array());
        const RecordedRequest anonymous = server->requests().last();
        // The content type goes out even on a GET with an empty body; only the authorization
        // header depends on having a token.
        QCOMPARE(anonymous.headers.value("content-type"), QByteArray("application/json"));
        QVERIFY(!anonymous.headers.contains("authorization"));
        QVERIFY(anonymous.body.isEmpty());

        signIn();
        QCOMPARE(state->mediaHeaders(), (QMap<QString, QString>{{QStringLiteral("Authorization"), QStringLiteral("Bearer A1")}}));
        server->enqueue("PATCH", "/api/v1/users/me", ScriptedResponse::json(200, R"({"id":"u1"})"));
        await(state->request(QStringLiteral("PATCH"), QStringLiteral("/users/me"), Json{{"bio", "тест"}}));
        const RecordedRequest patch = server->requests().last();
        QCOMPARE(patch.method, QByteArray("PATCH"));
        QCOMPARE(patch.headers.value("authorization"), QByteArray("Bearer A1"));
        QCOMPARE(patch.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(QString::fromUtf8(patch.body), QStringLiteral(R"({"bio":"тест"})"));
    }

    // Two rules are tabulated. A 2xx answer never fails because of its body: empty, non-JSON or
    // badly encoded content decodes to null. An error status shows the server's "message" only
    // when the body is an object holding it as text; a number, a list or unreadable content falls
    // back to the sentence with the status code.
    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure");   // empty: success
        QTest::addColumn<QByteArray>("decoded"); // the decoded value, dumped
        QTest::newRow("204 empty") << 204 << QByteArray() << QString() << QByteArray("null");
        QTest::newRow("200 not json") << 200 << QByteArray("<html>") << QString() << QByteArray("null");
        // The quotes make this a JSON string in form, so only the bytes FF and FE, which can never
        // occur in UTF-8, cause the null. Each hex escape ends at the following backslash; a hex
        // digit placed right after one would be absorbed into it.
        QTest::newRow("200 bad utf-8") << 200 << QByteArray("\"\xff\xfe\"") << QString() << QByteArray("null");
        QTest::newRow("201 object") << 201 << QByteArray(R"({"ok":true})") << QString() << QByteArray(R"({"ok":true})");
        QTest::newRow("500 message") << 500 << QByteArray(R"({"message":"Чат не найден."})") << QStringLiteral("Чат не найден.") << QByteArray();
        QTest::newRow("500 numeric message") << 500 << QByteArray(R"({"message":5})") << QStringLiteral("Сервер вернул ошибку 500.") << QByteArray();
        QTest::newRow("500 not json") << 500 << QByteArray("oops") << QStringLiteral("Сервер вернул ошибку 500.") << QByteArray();
        QTest::newRow("502 empty") << 502 << QByteArray() << QStringLiteral("Сервер вернул ошибку 502.") << QByteArray();
        QTest::newRow("403 list") << 403 << QByteArray(R"(["message"])") << QStringLiteral("Сервер вернул ошибку 403.") << QByteArray();
        // The answers() test never signs in, so there is no refresh token to spend. The 401 is
        // then handled like any other error status, and its message reaches the caller.
        QTest::newRow("401 without refresh token") << 401 << QByteArray(R"({"message":"Войдите снова."})") << QStringLiteral("Войдите снова.") << QByteArray();
    }
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        QFETCH(QByteArray, decoded);
        server->enqueue("POST", "/api/v1/thing", ScriptedResponse::json(status, body));
        Json value;
        // The coroutine reaches its captured references through the lambda object, a temporary
        // that dies at the end of this statement. That works because failureOf() runs the task to
        // its end before returning; storing the task and awaiting it later would leave the
        // captures dangling.
        const QString failed = failureOf([&]() -> QCoro::Task<void> {
            value = co_await state->request(QStringLiteral("POST"), QStringLiteral("/thing"));
        }());
        QCOMPARE(failed, failure);
        if (failure.isEmpty())
            QCOMPARE(dumpJson(value), decoded);
        // Holds for every row, the 401 included: without a refresh token no renewal is even tried.
        QVERIFY(server->requestsTo("POST", "/api/v1/auth/refresh").isEmpty());
    }

    // A hostile or broken server cannot fill the memory: an answer past the limit fails with
    // its own text, whether its length is announced or not; one at the limit is read.
    void oversizedAnswersAreCutOff_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("accepted");
        // The limit is inclusive: 65536 bytes are read, 65537 are refused.
        QTest::newRow("at the limit") << 64 * 1024 << false << true;
        QTest::newRow("one byte past") << 64 * 1024 + 1 << false << false;
        QTest::newRow("far past, announced") << 8 * 1024 * 1024 << false << false;
        // With chunked transfer there is no announced length to reject, so the client has to count
        // bytes while they arrive.
        QTest::newRow("far past, no length") << 8 * 1024 * 1024 << true << false;
    }
    void oversizedAnswersAreCutOff()
    {
        QFETCH(int, size);
        QFETCH(bool, chunked);
        QFETCH(bool, accepted);
        // Replaces the state made by init() with one limited to 65536 bytes, the number on which
        // the rows are built.
        makeState(server->apiBase(), std::chrono::seconds(15), 64 * 1024);
        // a JSON text of exactly `size` bytes
        const QByteArray body = '"' + QByteArray(size - 2, 'a') + '"';
        ScriptedResponse response = ScriptedResponse::json(200, body);
        response.chunked = chunked;
        server->enqueue("GET", "/api/v1/big", response);
        Json value;
        const QString failed = failureOf([&]() -> QCoro::Task<void> {
            value = co_await state->request(QStringLiteral("GET"), QStringLiteral("/big"));
        }());
        if (accepted) {
            QCOMPARE(failed, QString());
            // The two quotes count towards the body but not towards the decoded text: the
            // 65536-byte row gives 65534 letters.
            QCOMPARE(value.get<std::string>().size(), std::size_t(size - 2));
        } else {
            QCOMPARE(failed, QStringLiteral("Ответ сервера слишком велик."));
        }
    }

    // Loopback hosts get no exemption from HTTPS, whether written as an address or a name, and
    // neither does the ws scheme.
    void insecureBasesAreRefusedBeforeSending_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("host");
        QTest::newRow("http loopback") << "http" << "127.0.0.1";
        QTest::newRow("http localhost") << "http" << "localhost";
        QTest::newRow("ws localhost") << "ws" << "localhost";
        QTest::newRow("http ipv6 loopback") << "http" << "[::1]";
    }
    void insecureBasesAreRefusedBeforeSending()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, host);
        QTcpServer plain;
        QVERIFY(plain.listen(QHostAddress::Any, 0));
        makeState(QStringLiteral("%1://%2:%3/api/v1").arg(scheme, host).arg(plain.serverPort()));
        // Works on an insecure base because adopting tokens sends nothing. With a token present, a
        // request that slipped through would have carried it in plain text.
        signIn();
        QCOMPARE(failureOf(state->request(QStringLiteral("GET"), QStringLiteral("/users/me"))), kInsecure);
        // Runs the event loop for a moment, so that a connection started in the background would
        // be noticed by the listener. Checking at once could pass merely because the event had not
        // been processed yet.
        QTest::qWait(50);
        QVERIFY(!plain.hasPendingConnections());
    }

    void transportFailures_data()
    {
        QTest::addColumn<int>("kind"); // 0 hang after head, 1 dropped socket, 2 nobody listening
        QTest::newRow("body never finishes") << 0;
        QTest::newRow("socket dropped") << 1;
        QTest::newRow("connection refused") << 2;
    }
    void transportFailures()
    {
        QFETCH(int, kind);
        // The short deadline matters for kind 0, where the head arrives and the body never ends;
        // nothing else would finish that request quickly.
        makeState(server->apiBase(), std::chrono::milliseconds(300));
        if (kind == 0)
            server->enqueue("GET", "/api/v1/slow", ScriptedResponse::hangAfterHead());
        if (kind == 1) // Qt itself retries once on a dropped connection: every attempt is dropped
            server->on("GET", "/api/v1/slow", [](const RecordedRequest &) { return ScriptedResponse::dropSocket(); });
        if (kind == 2) {
            // Listening and closing again yields a port number that was free a moment ago, so
            // connecting to it is refused. The state made above is replaced because the base
            // address changes.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            const quint16 port = closed.serverPort();
            closed.close();
            makeState(QStringLiteral("https://127.0.0.1:%1/api/v1").arg(port));
        }
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(failureOf(state->request(QStringLiteral("GET"), QStringLiteral("/slow"))), kConnection);
        // The bound lies between the configured 300 ms and the usual 15 s: a client that ignored
        // its configuration would finish the stalled body only after 15 s and fail here.
        QVERIFY2(timer.elapsed() < 10000, "the body deadline is the configured one");
    }

    void twoSimultaneous401sShareOneRenewal()
    {
        signIn("old", "R1");
        // The answer depends on the token rather than on the call count, so a retry that still
        // sent "Bearer old" would get 401 again.
        server->on("GET", "/api/v1/a", [](const RecordedRequest &r) {
            return r.headers.value("authorization") == "Bearer new" ? ScriptedResponse::json(200, R"({"n":"a"})")
                                                                   : ScriptedResponse::json(401, "{}");
        });
        server->on("GET", "/api/v1/b", [](const RecordedRequest &r) {
            return r.headers.value("authorization") == "Bearer new" ? ScriptedResponse::json(200, R"({"n":"b"})")
                                                                   : ScriptedResponse::json(401, "{}");
        });
        // The renewal answers late, so both 401s arrive while it is in flight.
        server->enqueue("POST", "/api/v1/auth/refresh",
                        ScriptedResponse::json(200, R"({"accessToken":"new","refreshToken":"R2"})").delayed(400));
        Json a, b;
        await([&]() -> QCoro::Task<void> {
            // QCoro tasks start running when they are called, so both requests are under way
            // before the first co_await. Awaiting each call directly would send them one after the
            // other and never share a renewal.
            auto first = state->request(QStringLiteral("GET"), QStringLiteral("/a"));
            auto second = state->request(QStringLiteral("GET"), QStringLiteral("/b"));
            a = co_await std::move(first);
            b = co_await std::move(second);
        }());
        QCOMPARE(a["n"].get<std::string>(), std::string("a"));
        QCOMPARE(b["n"].get<std::string>(), std::string("b"));
        const auto refreshes = server->requestsTo("POST", "/api/v1/auth/refresh");
        QCOMPARE(refreshes.size(), 1);
        QCOMPARE(QString::fromUtf8(refreshes.first().body), QStringLiteral(R"({"refreshToken":"R1"})"));
        // Two per path: the 401 with the old token and the retry with the new one.
        QCOMPARE(server->requestsTo("GET", "/api/v1/a").size(), 2);
        QCOMPARE(server->requestsTo("GET", "/api/v1/b").size(), 2);
        QCOMPARE(state->accessToken(), std::optional<QString>(QStringLiteral("new")));
        QCOMPARE(store->entries.value(QStringLiteral("refreshToken")), QStringLiteral("R2"));

        // The renewal is over: a later 401 starts a new one.
        server->enqueue("GET", "/api/v1/c", ScriptedResponse::json(401, "{}"));
        // Answers queued for the same path are used in order, so the first attempt gets 401 and
        // the retry gets 200.
        server->enqueue("GET", "/api/v1/c", ScriptedResponse::json(200, "{}"));
        server->enqueue("POST", "/api/v1/auth/refresh", ScriptedResponse::json(200, R"({"accessToken":"n3","refreshToken":"R3"})"));
        await(state->request(QStringLiteral("GET"), QStringLiteral("/c")));
        QCOMPARE(server->requestsTo("POST", "/api/v1/auth/refresh").size(), 2);
    }

    // A request is retried once at most. The first try with A1 gets 401, the renewal brings A2,
    // the retry gets 401 as well, and that second answer becomes the error: one renewal, two GETs.
    void repeated401IsNotRenewedAgain()
    {
        signIn();
        server->on("GET", "/api/v1/x", [](const RecordedRequest &) { return ScriptedResponse::json(401, R"({"message":"Доступ закрыт."})"); });
        server->on("POST", "/api/v1/auth/refresh", [](const RecordedRequest &) {
            return ScriptedResponse::json(200, R"({"accessToken":"A2","refreshToken":"R2"})");
        });
        QCOMPARE(failureOf(state->request(QStringLiteral("GET"), QStringLiteral("/x"))), QStringLiteral("Доступ закрыт."));
        QCOMPARE(server->requestsTo("POST", "/api/v1/auth/refresh").size(), 1);
        QCOMPARE(server->requestsTo("GET", "/api/v1/x").size(), 2);

        // Without a message the status sentence for 401.
        server->on("GET", "/api/v1/y", [](const RecordedRequest &) { return ScriptedResponse::empty(401); });
        QCOMPARE(failureOf(state->request(QStringLiteral("GET"), QStringLiteral("/y"))), QStringLiteral("Сервер вернул ошибку 401."));
        QCOMPARE(server->requestsTo("POST", "/api/v1/auth/refresh").size(), 2);
    }

    void refreshPathAndDisabledRenewalAreNotRenewed()
    {
        signIn();
        // The client holds a refresh token here, so only the path itself keeps this 401 from
        // starting a renewal. Otherwise a refused renewal would trigger another. The one recorded
        // request is the direct call.
        server->on("POST", "/api/v1/auth/refresh", [](const RecordedRequest &) { return ScriptedResponse::empty(401); });
        QCOMPARE(failureOf(state->request(QStringLiteral("POST"), QStringLiteral("/auth/refresh"))),
                 QStringLiteral("Сервер вернул ошибку 401."));
        QCOMPARE(server->requestsTo("POST", "/api/v1/auth/refresh").size(), 1);

        server->enqueue("GET", "/api/v1/z", ScriptedResponse::empty(401));
        // The last argument turns renewal off for this call. The count below stays at one, which
        // is still the direct call from above.
        QCOMPARE(failureOf(state->request(QStringLiteral("GET"), QStringLiteral("/z"), std::nullopt, false)),
                 QStringLiteral("Сервер вернул ошибку 401."));
        QCOMPARE(server->requestsTo("POST", "/api/v1/auth/refresh").size(), 1);
    }

    // The server no longer knows the session (ended on another device): the renewal is
    // refused with 401, the request fails with the server's text and this device is signed
    // out, its refresh token gone from the store; nothing asks for a renewal again.
    void refusedRenewalEndsTheSessionHere()
    {
        signIn();
        QVERIFY(state->signedIn());
        server->enqueue("GET", "/api/v1/x", ScriptedResponse::empty(401));
        // A standing answer, not a queued one: a second renewal would be answered as well, so the
        // final count of one proves that none was sent.
        server->on("POST", "/api/v1/auth/refresh", [](const RecordedRequest &) {
            return ScriptedResponse::json(401, R"({"message":"Сессия истекла. Войдите снова."})");
        });
        QCOMPARE(failureOf(state->request(QStringLiteral("GET"), QStringLiteral("/x"))),
                 QStringLiteral("Сессия истекла. Войдите снова."));
        QVERIFY(!state->signedIn());
        QCOMPARE(state->accessToken(), std::optional<QString>());
        QVERIFY(!store->entries.contains(QStringLiteral("refreshToken")));
        // With the refresh token gone, this 401 is reported by its own status sentence instead of
        // the renewal's text.
        server->enqueue("GET", "/api/v1/x", ScriptedResponse::empty(401));
        QCOMPARE(failureOf(state->request(QStringLiteral("GET"), QStringLiteral("/x"))),
                 QStringLiteral("Сервер вернул ошибку 401."));
        QCOMPARE(server->requestsTo("POST", "/api/v1/auth/refresh").size(), 1);
    }

    // Contrast with the 401 case before: a renewal refused with another status, here 403, raises
    // the server's text but leaves the access token and the stored refresh token alone, so the
    // session survives.
    void failedRenewalRaisesItsOwnErrorAndKeepsTokens()
    {
        signIn();
        server->enqueue("GET", "/api/v1/x", ScriptedResponse::empty(401));
        server->enqueue("POST", "/api/v1/auth/refresh", ScriptedResponse::json(403, R"({"message":"Сессия завершена."})"));
        QCOMPARE(failureOf(state->request(QStringLiteral("GET"), QStringLiteral("/x"))), QStringLiteral("Сессия завершена."));
        QCOMPARE(state->accessToken(), std::optional<QString>(QStringLiteral("A1")));
        QCOMPARE(store->entries.value(QStringLiteral("refreshToken")), QStringLiteral("R1"));

        // A renewal answer without text tokens fails every waiting request; tokens unchanged.
        server->enqueue("GET", "/api/v1/x", ScriptedResponse::empty(401));
        // The access token is a number, so the pair is rejected as a whole: R9 is valid text, yet
        // it must not replace R1.
        server->enqueue("POST", "/api/v1/auth/refresh", ScriptedResponse::json(200, R"({"accessToken":7,"refreshToken":"R9"})"));
        bool formatFailure = false;
        try {
            await(state->request(QStringLiteral("GET"), QStringLiteral("/x")));
        } catch (const FormatError &) {
            formatFailure = true;
        }
        QVERIFY(formatFailure);
        QCOMPARE(state->accessToken(), std::optional<QString>(QStringLiteral("A1")));
        QCOMPARE(store->entries.value(QStringLiteral("refreshToken")), QStringLiteral("R1"));
    }

    // Fixes the order inside tokens(): memory first, then the store. When the write fails the
    // caller gets the StoreError, but A5 is already in use while nothing has been persisted.
    void tokensStoreFailurePropagatesAfterReplacingMemory()
    {
        store->failWrites = true;
        bool failed = false;
        try {
            await(state->tokens(tokenPair("A5", "R5")));
        } catch (const StoreError &) {
            failed = true;
        }
        QVERIFY(failed);
        QCOMPARE(state->accessToken(), std::optional<QString>(QStringLiteral("A5")));
        QVERIFY(store->entries.isEmpty());
    }
};

// Runs with a core application and no GUI. The moc file has to be included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestRequest)
#include "test_request.moc"
