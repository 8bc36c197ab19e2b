// The local server against hostile clients on the same machine: deep JSON, abandoned TLS
// handshakes, silent and half-open connections, huge bodies, guessed codes and malformed
// attachment sizes. Each case must leave the server answering everyone else.

#include "devserver_harness.h"

#include <QTcpSocket>
#include <QTest>

using namespace kestalunid::testing;
using namespace std::chrono_literals;

namespace {
// `depth` nested JSON containers: an object holding arrays.
QByteArray nested(int depth)
{
    // One object plus depth - 1 arrays: nested(3) gives {"a":[[]]}. The depth must be at least 2,
    // since nested(1) leaves "a" without a value and is not valid JSON.
    return "{\"a\":" + QByteArray(depth - 1, '[') + QByteArray(depth - 1, ']') + "}";
}
QByteArray head(const QByteArray &method, const QByteArray &path, const QByteArray &extra)
{
    // The extra text must be whole header lines, each ending in CRLF, or empty. The last CRLF here
    // is the blank line that ends the head, so a body can be appended straight to the result.
    return method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}
bool answeredWith(const QByteArray &received, int status)
{
    // The space after the number makes the whole status code match. The blank line is required
    // too, so a half-received head does not count as an answer.
    return received.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' ') && received.contains("\r\n\r\n");
}
} // namespace

// Qt Test runs init and cleanup around every data row, so each row meets a new server with no
// connections, codes or request counts left from the one before. Tests that need other limits call
// startWith again before opening a connection.
class TestDevServerHostile : public QObject {
    Q_OBJECT
    std::unique_ptr<DevServerHarness> harness;

    // Replaces the current server. The new harness is constructed before the assignment destroys
    // the old one, so both exist for a moment.
    void startWith(const kestalunid::devserver::ConnectionLimits &limits)
    {
        kestalunid::devserver::ServerOptions options;
        options.limits = limits;
        harness = std::make_unique<DevServerHarness>(options);
        QVERIFY(harness->start());
    }
    // A request without a token should be answered 401. That takes a working connection, HTTP
    // parsing and routing, yet needs no account, so it can end a test whatever state the test left
    // behind.
    bool stillServes() { return harness->call("GET", "/users/me").status == 401; }

private Q_SLOTS:
    void init() { startWith({}); }
    void cleanup() { harness.reset(); }

    void jsonBodiesNestedTooDeepAreRefused_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("status");
        // 64 and 65 sit on either side of the accepted depth, and 80000 is far beyond it, where a
        // parser recursing once per level could run out of stack.
        QTest::newRow("64 levels") << 64 << 200;
        QTest::newRow("65 levels") << 65 << 400;
        QTest::newRow("80000 levels") << 80000 << 400;
    }
    void jsonBodiesNestedTooDeepAreRefused()
    {
        QFETCH(int, depth);
        QFETCH(int, status);
        QByteArray body = nested(depth);
        // Only the opening brace is replaced, so the e-mail becomes a sibling of "a" and the depth
        // stays as asked. With a valid address in the body, the 64-level row can succeed and depth
        // is the one thing that separates the rows.
        body.replace(0, 1, "{\"email\":\"deep@example.ru\",");
        const Reply reply = harness->callRaw("POST", "/auth/email/request-code", body);
        QCOMPARE(reply.status, status);
        if (status == 400)
            QCOMPARE(reply.message(), QStringLiteral("Некорректный JSON в теле запроса."));
        QVERIFY(stillServes());
    }

    // Both sides are connected and a call exists before the deep frame goes out, so depth is the
    // only thing wrong with it.
    void deepCallSignalIsDroppedBeforeRelaying()
    {
        const SignedIn anna = harness->signIn(QStringLiteral("anna@example.ru"), QStringLiteral("anna"));
        const SignedIn boris = harness->signIn(QStringLiteral("boris@example.ru"), QStringLiteral("boris"));
        const Reply chat = harness->call("POST", "/chats/direct", object({{"userId", boris.userId.toStdString()}}), anna.accessToken);
        const Reply call = harness->call("POST", "/chats/" + text(chat.body, "id") + "/calls", object({{"kind", "audio"}}), anna.accessToken);
        QCOMPARE(call.status, 200);
        auto annaLive = harness->connectRealtime(anna.accessToken);
        auto borisLive = harness->connectRealtime(boris.accessToken);
        QVERIFY(annaLive && borisLive);
        // Assembled as text, because the nested part is made as raw bytes. The surrounding frame
        // object adds one more level, so the whole is 80001 deep.
        const QByteArray frame = "{\"type\":\"call.signal\",\"callId\":\"" + text(call.body, "id").toUtf8() + "\",\"targetUserId\":\""
            + boris.userId.toUtf8() + "\",\"signal\":" + nested(80000) + "}";
        annaLive->sendRaw(frame);
        // The frame is dropped; the socket and the server stay and relay the next signal.
        const Json offer = object({{"type", "offer"}, {"sdp", "v=0"}});
        // Sent on the same socket, so it follows the deep frame. Had that one been relayed, boris
        // would have been sent it ahead of this offer.
        annaLive->send(object({{"type", "call.signal"}, {"callId", call.body["id"]}, {"targetUserId", boris.userId.toStdString()}, {"signal", offer}}));
        const Json relayed = borisLive->waitForType(QStringLiteral("call.signal"));
        // The wait may end without a message, so the type is checked before the signal is read
        // from it.
        QVERIFY(relayed.is_object());
        QVERIFY(relayed["signal"] == offer);
        QVERIFY(!annaLive->closed());
        QVERIFY(stillServes());
    }

    void abandonedHandshakesDoNotStopAccepting()
    {
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        for (int i = 0; i < 40; ++i) {
            // Plain TCP sockets: they connect but send no TLS bytes, so each handshake stays
            // unfinished on the server.
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QStringLiteral("127.0.0.1"), harness->port());
            QVERIFY(socket->waitForConnected(10000));
            sockets.push_back(std::move(socket));
        }
        QTest::qWait(300); // the server accepts them all and starts their handshakes
        // abort() drops the connection at once instead of closing it in order, so the server loses
        // all 40 in the middle of their handshakes.
        for (auto &socket : sockets)
            socket->abort();
        QTest::qWait(300);
        QVERIFY(stillServes());
        // A new connection that completes its own handshake shows that accepting still works,
        // which an answer over a connection kept open from before would not.
        RawConnection fresh(harness->port());
        QVERIFY(fresh.encrypted());
    }

    // The rows stop at successive points of a connection: before TLS, before a request, inside the
    // head, inside the body, and after a complete exchange.
    void silentAndHalfOpenConnectionsAreClosed_data()
    {
        QTest::addColumn<bool>("handshake");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("no handshake") << false << QByteArray();
        QTest::newRow("no request") << true << QByteArray();
        // The blank line that ends a head is missing, so the server keeps expecting more fields.
        QTest::newRow("head never ends") << true << QByteArray("GET /api/v1/users/me HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        // 100 bytes are announced and 9 are sent, so the request cannot be completed.
        QTest::newRow("body never ends") << true << head("POST", "/api/v1/auth/refresh", "Content-Length: 100\r\n") + "{\"refresh";
        // A complete request without a token. HTTP/1.1 keeps the connection open after the answer,
        // and it must then be closed for being idle.
        QTest::newRow("idle after an answer") << true << head("GET", "/api/v1/users/me", "");
    }
    void silentAndHalfOpenConnectionsAreClosed()
    {
        QFETCH(bool, handshake);
        QFETCH(QByteArray, sent);
        kestalunid::devserver::ConnectionLimits limits;
        // All three limits are shortened together, so each row ends quickly whichever of them
        // applies to it.
        limits.handshake = 500ms;
        limits.idle = 500ms;
        limits.stalled = 500ms;
        startWith(limits);
        if (!handshake) {
            QTcpSocket plain;
            plain.connectToHost(QStringLiteral("127.0.0.1"), harness->port());
            QVERIFY(plain.waitForConnected(10000));
            // Polls while events are processed, because the socket's state changes only once the
            // disconnect has been handled.
            QTRY_COMPARE_WITH_TIMEOUT(plain.state(), QAbstractSocket::UnconnectedState, 20000);
        } else {
            RawConnection raw(harness->port());
            QVERIFY(raw.encrypted());
            raw.send(sent);
            QVERIFY(raw.waitForClosed());
        }
        QVERIFY(stillServes());
    }

    void connectionsPerClientAddressAreCapped()
    {
        kestalunid::devserver::ConnectionLimits limits;
        // With room for 4 and 10 connections opened, at least 10 - 4 = 6 must be closed.
        limits.perClientAddress = 4;
        startWith(limits);
        std::vector<std::unique_ptr<RawConnection>> idle;
        for (int i = 0; i < 10; ++i)
            idle.push_back(std::make_unique<RawConnection>(harness->port()));
        // The oldest idle connections make room for newer ones.
        QTRY_VERIFY_WITH_TIMEOUT(std::count_if(idle.begin(), idle.end(), [](const auto &c) { return c->closed(); }) >= 6, 20000);
        // This request comes from the same address, so it also needs a place while the remaining
        // idle connections are still held.
        QVERIFY(stillServes());
    }

    void bodiesOverTheLimitAreRefusedBeforeReading_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("message");
        const QString tooLarge = QStringLiteral("Слишком большой запрос.");
        // 104857600 is 100 * 1024 * 1024. No body byte follows the head, so the refusal has to
        // come from the announced length alone.
        QTest::newRow("announced 100 MiB") << head("POST", "/api/v1/chats/groups", "Content-Length: 104857600\r\n") << tooLarge;
        // 73400320 is 70 * 1024 * 1024. Uploads have a larger limit than other routes and their
        // own message, so the route must be known before the length is judged.
        QTest::newRow("announced upload of 70 MiB")
            << head("POST", "/api/v1/uploads", "Content-Type: multipart/form-data; boundary=x\r\nContent-Length: 73400320\r\n")
            << QStringLiteral("Файл слишком большой: не больше 60 МБ.");
        QByteArray chunked = head("POST", "/api/v1/chats/groups", "Transfer-Encoding: chunked\r\n");
        // Each chunk is 0x10000 = 65536 bytes, and 40 of them make 2621440 bytes, or 2.5 MiB. The
        // closing zero-size chunk is left out, so a server that waited for the end of the body
        // would not answer.
        for (int i = 0; i < 40; ++i)
            chunked += "10000\r\n" + QByteArray(0x10000, ' ') + "\r\n";
        QTest::newRow("unannounced 2.5 MiB, never finished") << chunked << tooLarge;
        // The number does not fit in 64 bits. It must count as too large, not wrap round to a
        // small length or be treated as absent.
        QTest::newRow("announced length out of range") << head("POST", "/api/v1/chats/groups", "Content-Length: 99999999999999999999999\r\n")
                                                       << tooLarge;
    }
    void bodiesOverTheLimitAreRefusedBeforeReading()
    {
        QFETCH(QByteArray, request);
        QFETCH(QString, message);
        RawConnection raw(harness->port());
        QVERIFY(raw.encrypted());
        raw.send(request);
        QVERIFY2(raw.waitFor([](const QByteArray &received) { return answeredWith(received, 413); }), raw.received.left(200).constData());
        QVERIFY(QString::fromUtf8(raw.received).contains(message));
        QVERIFY(stillServes());
    }

    // A field name is a token: white space or a stray CR where the name should be makes the
    // head malformed rather than a field with an empty or trimmed name.
    void malformedFieldNamesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("carriage return for a name") << QByteArray("\r: x\r\n");
        // Read leniently, this would be an ordinary Content-Length of 0, so only a strict reading
        // of the name refuses it.
        QTest::newRow("space before the colon") << QByteArray("Content-Length : 0\r\n");
        // The line comes right after Host, so a parser that accepts folded lines would join it to
        // the Host value.
        QTest::newRow("folded line") << QByteArray(" X-Folded: y\r\n");
        QTest::newRow("no name") << QByteArray(": x\r\n");
    }
    void malformedFieldNamesAreRefused()
    {
        QFETCH(QByteArray, field);
        RawConnection raw(harness->port());
        QVERIFY(raw.encrypted());
        // Without the bad field this request would be answered 401, so a 400 shows that the head
        // was refused before the token was looked at.
        raw.send(head("GET", "/api/v1/users/me", field));
        QVERIFY2(raw.waitFor([](const QByteArray &received) { return answeredWith(received, 400); }), raw.received.left(200).constData());
        QVERIFY(stillServes());
    }

    // Five wrong tries use up the code. The sixth try is refused even with the right code, and
    // asking for a new one still has to wait.
    void usedUpCodesKeepTheResendWait()
    {
        const Json email = object({{"email", "target@example.ru"}});
        QCOMPARE(harness->call("POST", "/auth/email/request-code", email).status, 200);
        const QString code = harness->codeFor(QStringLiteral("target@example.ru"));
        // The real code could happen to be 123456, and then the other value is used, so the
        // guesses are wrong whatever was issued.
        const std::string wrong = code == "123456" ? "654321" : "123456";
        for (int i = 0; i < 5; ++i)
            QCOMPARE(harness->call("POST", "/auth/email/verify-code", object({{"email", "target@example.ru"}, {"code", wrong}})).status, 400);
        const Reply spent = harness->call("POST", "/auth/email/verify-code", object({{"email", "target@example.ru"}, {"code", code.toStdString()}}));
        QCOMPARE(spent.status, 429);
        QCOMPARE(spent.message(), QStringLiteral("Слишком много попыток. Запросите новый код."));
        // Using up a code must not clear the resend wait. Otherwise five wrong guesses would buy a
        // new code at once, and guessing could go on without a pause.
        const Reply again = harness->call("POST", "/auth/email/request-code", email);
        QCOMPARE(again.status, 429);
        QVERIFY(again.body["retryAfterSeconds"].is_number_integer());
        QVERIFY(again.body["retryAfterSeconds"].get<int>() > 0);
        QVERIFY(again.message().startsWith(QStringLiteral("Код уже отправлен")));
    }

    void codeRequestsAreLimitedOverTime_data()
    {
        QTest::addColumn<bool>("sameAddress");
        QTest::addColumn<int>("allowed");
        // The counts are the requests that succeed; the next one must be refused. The first row
        // repeats one e-mail address, the second uses a new one each time, so the per-address
        // count stays at one and only the client's total grows.
        QTest::newRow("one e-mail address") << true << 10;
        QTest::newRow("one client address") << false << 60;
    }
    void codeRequestsAreLimitedOverTime()
    {
        QFETCH(bool, sameAddress);
        QFETCH(int, allowed);
        // Runs allowed + 1 times: with 10 allowed, i = 0 to 9 must succeed and i = 10, the
        // eleventh request, is refused.
        for (int i = 0; i <= allowed; ++i) {
            const QString email = sameAddress ? QStringLiteral("same@example.ru") : QStringLiteral("u%1@example.ru").arg(i);
            const Reply sent = harness->call("POST", "/auth/email/request-code", object({{"email", email.toStdString()}}));
            if (i < allowed) {
                QCOMPARE(sent.status, 200);
                if (sameAddress) { // a successful sign-in ends the resend wait, not the count
                    const Json verify = object({{"email", email.toStdString()}, {"code", harness->codeFor(email).toStdString()}});
                    QCOMPARE(harness->call("POST", "/auth/email/verify-code", verify).status, 200);
                }
                continue;
            }
            QCOMPARE(sent.status, 429);
            QVERIFY(sent.body["retryAfterSeconds"].get<int>() > 0);
            // This text differs from the "already sent" one of the resend wait, so the test can
            // tell which of the two limits answered.
            QVERIFY(sent.message().startsWith(QStringLiteral("Слишком много запросов кода")));
        }
    }

    void attachmentSizesMustBeWholeAndInRange_data()
    {
        QTest::addColumn<QByteArray>("size");
        QTest::addColumn<int>("status");
        QTest::newRow("whole") << QByteArray("1024") << 200;
        // A whole number although not written as an integer: 1e3 is 1000, so the value is judged
        // and not its spelling.
        QTest::newRow("whole in exponent form") << QByteArray("1e3") << 200;
        // Also whole, but far beyond any 64-bit integer, so the range has to be checked before it
        // is converted to one.
        QTest::newRow("1e300") << QByteArray("1e300") << 400;
        QTest::newRow("fraction") << QByteArray("12.5") << 400;
        QTest::newRow("negative") << QByteArray("-1") << 400;
        // This is 2^54. It fits a 64-bit integer and a double holds it exactly, so it is refused
        // for its range and not for lost precision.
        QTest::newRow("over 2^53") << QByteArray("18014398509481984") << 400;
    }
    void attachmentSizesMustBeWholeAndInRange()
    {
        QFETCH(QByteArray, size);
        QFETCH(int, status);
        const SignedIn anna = harness->signIn(QStringLiteral("anna@example.ru"), QStringLiteral("anna"));
        const SignedIn boris = harness->signIn(QStringLiteral("boris@example.ru"), QStringLiteral("boris"));
        const Reply chat = harness->call("POST", "/chats/direct", object({{"userId", boris.userId.toStdString()}}), anna.accessToken);
        // The size is pasted in as text so that its exact spelling, such as 1e3, reaches the
        // server. Building the body as a JSON value would write the number in its own form.
        const QByteArray body = "{\"clientId\":\"c1\",\"type\":\"file\",\"attachment\":{\"url\":\"https://127.0.0.1/f\",\"name\":\"a.bin\","
                                "\"mimeType\":\"application/octet-stream\",\"size\":" + size + "}}";
        const Reply sent = harness->callRaw("POST", "/chats/" + text(chat.body, "id") + "/messages", body, anna.accessToken);
        QCOMPARE(sent.status, status);
        if (status == 200)
            QVERIFY(sent.body["attachment"]["size"].get<std::int64_t>() > 0);
    }

    // No message has the id "nope", so a route that looked up the message before checking the
    // token would not answer 401.
    void messageRoutesNeedTheTokenFirst_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("edit") << QByteArray("PATCH") << "/messages/nope";
        QTest::newRow("delete") << QByteArray("DELETE") << "/messages/nope";
        QTest::newRow("pin") << QByteArray("POST") << "/messages/nope/pin";
        QTest::newRow("unpin") << QByteArray("DELETE") << "/messages/nope/pin";
        QTest::newRow("react") << QByteArray("POST") << "/messages/nope/reactions";
        QTest::newRow("unreact") << QByteArray("DELETE") << "/messages/nope/reactions/x";
        QTest::newRow("forward") << QByteArray("POST") << "/messages/nope/forward";
    }
    void messageRoutesNeedTheTokenFirst()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        // No token is passed, and the empty object lacks whatever fields the route needs, so 401
        // must also come before the body is judged.
        const Reply reply = harness->callRaw(method, path, "{}");
        QCOMPARE(reply.status, 401);
        QVERIFY(!reply.message().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDevServerHostile)
#include "test_devserver_hostile.moc"
