// The local server's sign-in, tokens, sessions, QR login, suspension and bad input.

#include "devserver_harness.h"

#include <QFile>
#include <QTest>

using namespace kestalunid::testing;


// Checks the account side of the local server over HTTP: sign-in by emailed code, token renewal,
// session listing and ending, sign-in by QR code, suspension, survival of a restart, and refusal
// of bad requests. Qt Test runs the private slots one by one, with init() and cleanup() around
// each, so a test builds up its own accounts on a new harness. The usual path is signIn() for a
// pair of tokens, then call() with the access token, then a look at the status and JSON body.
// Steps inside a test depend on their order, since codes, tokens and QR pairs are used up along
// the way.
class TestDevServerAuth : public QObject {
    Q_OBJECT
    std::unique_ptr<DevServerHarness> harness;

private Q_SLOTS:
    // Qt Test calls this before each test function and before each row of a data-driven one. If a
    // check here fails, the test function is skipped.
    void init()
    {
        // The options have to be complete before the harness is built from them. The listed
        // address is the one suspensionNeedsAnAdministrator() signs in with; other tests use
        // addresses outside the list and so act as plain users.
        kestalunid::devserver::ServerOptions options;
        options.adminEmails = QStringList{QStringLiteral("admin@kestalunid.test")};
        harness = std::make_unique<DevServerHarness>(options);
        QVERIFY(harness->start());
    }
    // Runs after a failed test too, so a server left halfway through a scenario is gone before the
    // next init().
    void cleanup() { harness.reset(); }

    void signInByEmailCodeMarksNewUsers()
    {
        const Reply sent = harness->call("POST", "/auth/email/request-code", object({{"email", "  Anna@Example.RU "}}));
        QCOMPARE(sent.status, 200);
        QCOMPARE(sent.body["retryAfterSeconds"].get<int>(), 60);
        const QString code = harness->codeFor(QStringLiteral("anna@example.ru"));
        QCOMPARE(code.size(), 6);
        // The wrong guess is picked from the real code so that it can't be right by chance: a code
        // of "000000" is tried as "111111", and other codes as "000000". This failed try must not
        // use up the code, because the next call signs in with it.
        const Reply wrong = harness->call("POST", "/auth/email/verify-code",
                                          object({{"email", "anna@example.ru"}, {"code", code == "000000" ? "111111" : "000000"}}));
        QCOMPARE(wrong.status, 400);
        QCOMPARE(wrong.message(), QStringLiteral("Неверный код."));
        const Reply ok = harness->call("POST", "/auth/email/verify-code", object({{"email", "anna@example.ru"}, {"code", code.toStdString()}}));
        QCOMPARE(ok.status, 200);
        QVERIFY(ok.body["isNewUser"].get<bool>());
        QVERIFY(!text(ok.body, "accessToken").isEmpty());
        QVERIFY(text(ok.body, "accessToken") != text(ok.body, "refreshToken"));
        // The code is single-use.
        const Reply again = harness->call("POST", "/auth/email/verify-code", object({{"email", "anna@example.ru"}, {"code", code.toStdString()}}));
        QCOMPARE(again.status, 400);

        // From here the fresh access token stands for the new account.
        const QString token = text(ok.body, "accessToken");
        const Reply me = harness->call("GET", "/users/me", nullptr, token);
        // Until a user name is chosen, the key is absent from the profile, not null or empty.
        QVERIFY(!me.body.contains("username"));
        // The display name is sent with a space on both sides and must come back trimmed, as
        // "Анна".
        const Reply saved = harness->call("PATCH", "/users/me", object({{"displayName", " Анна "}, {"username", "anna"}, {"bio", "Привет"}}), token);
        QCOMPARE(saved.status, 200);
        QCOMPARE(text(saved.body, "username"), QStringLiteral("anna"));
        QCOMPARE(text(saved.body, "displayName"), QStringLiteral("Анна"));

        // Signing in again with the same address has to find the existing account, so the id must
        // match the one read before.
        const SignedIn second = harness->signIn(QStringLiteral("anna@example.ru"));
        QCOMPARE(second.userId, text(me.body, "id"));
    }

    // Uses up the attempts for one code, then shows that neither the right code nor a new request
    // gets round the limit.
    void attemptsAreLimitedAndResendWaits()
    {
        harness->call("POST", "/auth/email/request-code", object({{"email", "b@example.ru"}}));
        const QString code = harness->codeFor(QStringLiteral("b@example.ru"));
        // As above, the guess is chosen to differ from the real code, whatever that turns out to
        // be.
        const std::string wrong = code == "123456" ? "654321" : "123456";
        // Five wrong tries are answered as ordinary wrong codes with 400. The limit shows on the
        // sixth call, which gets 429 although its code is right.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(harness->call("POST", "/auth/email/verify-code", object({{"email", "b@example.ru"}, {"code", wrong}})).status, 400);
        // The used-up code no longer signs in, and a new one waits for the resend time.
        const Reply late = harness->call("POST", "/auth/email/verify-code", object({{"email", "b@example.ru"}, {"code", code.toStdString()}}));
        QCOMPARE(late.status, 429);
        // Using up the attempts does not lift the resend wait, which still runs from the first
        // request. The test relies on getting here within that wait.
        const Reply tooSoon = harness->call("POST", "/auth/email/request-code", object({{"email", "b@example.ru"}}));
        QCOMPARE(tooSoon.status, 429);
        QVERIFY(tooSoon.body["retryAfterSeconds"].get<int>() > 0);
        QVERIFY(tooSoon.message().startsWith(QStringLiteral("Код уже отправлен")));
    }

    void refreshRotatesAndExpiredAccessIsRefused()
    {
        const SignedIn user = harness->signIn(QStringLiteral("c@example.ru"), QStringLiteral("cora"));
        QCOMPARE(harness->call("GET", "/users/me", nullptr, user.accessToken).status, 200);
        // The hook ages the access token at once, so the test needn't wait for it to run out. The
        // refresh token must stay valid, as the renewal below depends on it.
        QCOMPARE(harness->hook("POST", "expire-access", object({{"email", "c@example.ru"}})).status, 200);
        const Reply expired = harness->call("GET", "/users/me", nullptr, user.accessToken);
        QCOMPARE(expired.status, 401);
        QVERIFY(!expired.message().isEmpty());

        // Renewal is called without an access token: the refresh token in the body is enough,
        // which is what lets a client recover after a 401.
        const Reply renewed = harness->call("POST", "/auth/refresh", object({{"refreshToken", user.refreshToken.toStdString()}}));
        QCOMPARE(renewed.status, 200);
        QVERIFY(text(renewed.body, "refreshToken") != user.refreshToken);
        QCOMPARE(harness->call("GET", "/users/me", nullptr, text(renewed.body, "accessToken")).status, 200);
        // The old refresh token was used up by the rotation.
        QCOMPARE(harness->call("POST", "/auth/refresh", object({{"refreshToken", user.refreshToken.toStdString()}})).status, 401);
    }

    // Searches the raw database files for secrets that were just in use.
    void tokensAndCodesAreNotStoredInClear()
    {
        const SignedIn user = harness->signIn(QStringLiteral("d@example.ru"), QStringLiteral("dima"));
        // A second address gets a code that is left unused, so a pending code is on record when
        // the files are read.
        harness->call("POST", "/auth/email/request-code", object({{"email", "e@example.ru"}}));
        const QString pendingCode = harness->codeFor(QStringLiteral("e@example.ru"));
        // The values needed are already copied into local variables. Stopping the server first
        // means the files are read after it has finished writing.
        harness->stop();
        QByteArray everything;
        // SQLite may keep recent writes in the -wal file, so both files are searched. That file is
        // normally removed when the last connection closes, hence a file that can't be opened is
        // skipped.
        for (const char *name : {"/devserver.sqlite", "/devserver.sqlite-wal"}) {
            QFile file(harness->dataDir() + QLatin1String(name));
            if (file.open(QIODevice::ReadOnly))
                everything += file.readAll();
        }
        // Proves that real data was read. With a wrong path the buffer would be empty and the
        // negative checks below would pass for nothing.
        QVERIFY(everything.contains("d@example.ru"));
        QVERIFY(!everything.contains(user.accessToken.toLatin1()));
        QVERIFY(!everything.contains(user.refreshToken.toLatin1()));
        // The code is looked for inside quotes, as it would stand in JSON. Six bare digits could
        // also turn up by chance within a longer number, such as a time.
        QVERIFY(!everything.contains(("\"" + pendingCode + "\"").toLatin1()));
    }

    void sessionsListAndEnd()
    {
        const SignedIn first = harness->signIn(QStringLiteral("f@example.ru"), QStringLiteral("fedor"));
        // A second sign-in to the same account opens a second session and leaves the first one
        // valid.
        const SignedIn second = harness->signIn(QStringLiteral("f@example.ru"));
        // A key of 32 equal bytes is published for the first session alone, so that session must
        // show a fingerprint and the other must not.
        const QByteArray key(32, '\x07');
        QCOMPARE(harness->call("PUT", "/e2ee/device-key", object({{"publicKey", key.toBase64().toStdString()}}), first.accessToken).status, 200);
        const Reply list = harness->call("GET", "/auth/sessions", nullptr, first.accessToken);
        QCOMPARE(list.body.size(), size_t(2));
        int current = 0;
        for (const Json &session : list.body) {
            const bool mine = text(session, "id") == first.sessionId;
            QCOMPARE(session["current"].get<bool>(), mine);
            // Adding a bool counts 1 for the caller's own session and 0 for the other. The total
            // of 1 checked after the loop shows that the caller's session was really in the list.
            current += mine;
            QCOMPARE(session["keyFingerprint"].is_string(), mine);
            QCOMPARE(text(session, "platform"), QStringLiteral("windows"));
        }
        QCOMPARE(current, 1);
        // Ending another session from this one must cut off both of its tokens at once: the access
        // token gets 401, and so does a try to renew with the refresh token.
        QCOMPARE(harness->call("DELETE", "/auth/sessions/" + second.sessionId, nullptr, first.accessToken).status, 200);
        QCOMPARE(harness->call("GET", "/users/me", nullptr, second.accessToken).status, 401);
        QCOMPARE(harness->call("POST", "/auth/refresh", object({{"refreshToken", second.refreshToken.toStdString()}})).status, 401);
        // Logout needs no session id, as it ends the session of the token it is called with.
        QCOMPARE(harness->call("POST", "/auth/logout", nullptr, first.accessToken).status, 200);
        QCOMPARE(harness->call("GET", "/users/me", nullptr, first.accessToken).status, 401);
    }

    // Plays both sides of a QR login: the new device calls start and claim without a token, and
    // the owner calls inspect and approve with one.
    void qrLoginNeedsApproval()
    {
        const SignedIn owner = harness->signIn(QStringLiteral("g@example.ru"), QStringLiteral("galya"));
        Json device = object({{"name", "Kestalunid windows"}, {"platform", "windows"}});
        const Reply started = harness->call("POST", "/auth/qr/start", object({{"device", device}}));
        QCOMPARE(started.status, 200);
        const QUrl payload(text(started.body, "qrValue"));
        QCOMPARE(payload.scheme(), QStringLiteral("kestalunid"));
        QCOMPARE(payload.host(), QStringLiteral("device-login"));
        // The id and secret together stand for this one login attempt. Both sides send the same
        // pair, the owner's side having read it from the code.
        const Json pair = object({{"id", started.body["id"]}, {"secret", started.body["secret"]}});
        // Before approval a claim is a normal answer with approved set to false, not an error, so
        // the waiting device can ask repeatedly.
        QCOMPARE(harness->call("POST", "/auth/qr/claim", pair).body["approved"].get<bool>(), false);
        // Holding the pair is not enough to look at the request; that takes a signed-in account.
        QCOMPARE(harness->call("POST", "/auth/qr/inspect", pair).status, 401);
        // A right id with a wrong secret gets 404, the same answer as an unknown id. It must not
        // spoil the attempt either, since the real pair is inspected and approved next.
        const Json forged = object({{"id", started.body["id"]}, {"secret", "wrong"}});
        QCOMPARE(harness->call("POST", "/auth/qr/approve", forged, owner.accessToken).status, 404);
        const Reply inspected = harness->call("POST", "/auth/qr/inspect", pair, owner.accessToken);
        QCOMPARE(text(inspected.body, "deviceName"), QStringLiteral("Kestalunid windows"));
        QCOMPARE(text(inspected.body, "platform"), QStringLiteral("windows"));
        QCOMPARE(harness->call("POST", "/auth/qr/approve", pair, owner.accessToken).status, 200);
        // The claim after approval hands over the tokens, and they belong to the account that
        // approved.
        const Reply claimed = harness->call("POST", "/auth/qr/claim", pair);
        QVERIFY(claimed.body["approved"].get<bool>());
        const Reply me = harness->call("GET", "/users/me", nullptr, text(claimed.body, "accessToken"));
        QCOMPARE(text(me.body, "id"), owner.userId);
        // A pair yields tokens once. Claiming it again gives 410, which tells a spent pair from an
        // unknown one (404).
        QCOMPARE(harness->call("POST", "/auth/qr/claim", pair).status, 410);
    }

    void suspensionNeedsAnAdministrator()
    {
        const SignedIn admin = harness->signIn(QStringLiteral("admin@kestalunid.test"), QStringLiteral("boss"));
        const SignedIn plain = harness->signIn(QStringLiteral("h@example.ru"), QStringLiteral("hanna"));
        const SignedIn target = harness->signIn(QStringLiteral("i@example.ru"), QStringLiteral("igor"));
        const Json body = object({{"permanent", true}, {"reason", "Спам"}});
        const Reply refused = harness->call("POST", "/admin/users/" + target.userId + "/suspension", body, plain.accessToken);
        QCOMPARE(refused.status, 403);
        QVERIFY(!refused.message().isEmpty());
        // The refused call must have had no effect, so the target's token still works before the
        // administrator repeats the same request.
        QCOMPARE(harness->call("GET", "/users/me", nullptr, target.accessToken).status, 200);
        QCOMPARE(harness->call("POST", "/admin/users/" + target.userId + "/suspension", body, admin.accessToken).status, 200);
        // A suspension reaches sessions that are already open, not just later sign-ins.
        QCOMPARE(harness->call("GET", "/users/me", nullptr, target.accessToken).status, 401);
        // The code itself is right, so the 403 below comes from the suspension. A wrong code would
        // give 400.
        harness->call("POST", "/auth/email/request-code", object({{"email", "i@example.ru"}}));
        const Reply again = harness->call("POST", "/auth/email/verify-code",
                                          object({{"email", "i@example.ru"}, {"code", harness->codeFor("i@example.ru").toStdString()}}));
        QCOMPARE(again.status, 403);
        QCOMPARE(again.message(), QStringLiteral("Аккаунт заблокирован администратором."));
    }

    void restartKeepsData()
    {
        const SignedIn user = harness->signIn(QStringLiteral("j@example.ru"), QStringLiteral("jana"));
        QVERIFY(harness->restart());
        // The token from before the restart must still be accepted, so sessions as well as
        // profiles have to be read back from storage.
        const Reply me = harness->call("GET", "/users/me", nullptr, user.accessToken);
        QCOMPARE(me.status, 200);
        QCOMPARE(text(me.body, "username"), QStringLiteral("jana"));
    }

    void badInputIsRefusedWithRussianMessage_data()
    {
        // Column names and types must match the QFETCH lines of the test function, and each row
        // must give its values in this order. Plain string literals in a row become QString, which
        // is why just the byte arrays are spelled out.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("status");

        // Bodies are raw bytes, so a row can send text that no JSON writer would produce, such as
        // this object cut off after its colon.
        QTest::newRow("malformed JSON") << QByteArray("POST") << "/auth/email/request-code" << QByteArray("{\"email\":") << false << 400;
        QTest::newRow("JSON list body") << QByteArray("POST") << "/auth/email/request-code" << QByteArray("[1,2]") << false << 400;
        QTest::newRow("email of wrong type") << QByteArray("POST") << "/auth/email/request-code" << QByteArray("{\"email\":5}") << false << 400;
        QTest::newRow("email without dot") << QByteArray("POST") << "/auth/email/request-code" << QByteArray("{\"email\":\"a@b\"}") << false << 400;
        QTest::newRow("code never requested") << QByteArray("POST") << "/auth/email/verify-code" << QByteArray("{\"email\":\"z@z.ru\",\"code\":\"123456\"}") << false << 400;
        QTest::newRow("refresh of wrong type") << QByteArray("POST") << "/auth/refresh" << QByteArray("{\"refreshToken\":[]}") << false << 400;
        QTest::newRow("unknown refresh") << QByteArray("POST") << "/auth/refresh" << QByteArray("{\"refreshToken\":\"nope\"}") << false << 401;
        QTest::newRow("no token") << QByteArray("GET") << "/users/me" << QByteArray() << false << 401;
        QTest::newRow("bad user name") << QByteArray("PATCH") << "/users/me" << QByteArray("{\"username\":\"1abc\"}") << true << 400;
        // Two spaces are not an empty string as sent; the name becomes empty once trimmed.
        QTest::newRow("empty display name") << QByteArray("PATCH") << "/users/me" << QByteArray("{\"displayName\":\"  \"}") << true << 400;
        QTest::newRow("avatar not https") << QByteArray("PATCH") << "/users/me" << QByteArray("{\"avatarUrl\":\"file:///etc/passwd\"}") << true << 400;
        QTest::newRow("unknown chat") << QByteArray("GET") << "/chats/nope/messages" << QByteArray() << true << 404;
        QTest::newRow("unknown user contact") << QByteArray("POST") << "/contacts/nope" << QByteArray() << true << 404;
        QTest::newRow("direct chat with self type") << QByteArray("POST") << "/chats/direct" << QByteArray("{\"userId\":7}") << true << 400;
        QTest::newRow("unknown message") << QByteArray("PATCH") << "/messages/nope" << QByteArray("{\"text\":\"x\"}") << true << 404;
        QTest::newRow("unknown path") << QByteArray("GET") << "/nothing/here" << QByteArray() << true << 404;
        // A known path with an unsupported method gives 405, while the unknown path in the row
        // above gives 404.
        QTest::newRow("wrong method") << QByteArray("DELETE") << "/users/me" << QByteArray() << true << 405;
        QTest::newRow("limit not a number") << QByteArray("GET") << "/chats?archived=false&limit=abc" << QByteArray() << true << 400;
        QTest::newRow("archived flag garbage") << QByteArray("GET") << "/chats?archived=maybe" << QByteArray() << true << 400;
        // "AAAA" is valid Base64 but decodes to 3 bytes, against the 32 of a key that is accepted.
        // The next row fails earlier, at the decoding.
        QTest::newRow("device key too short") << QByteArray("PUT") << "/e2ee/device-key" << QByteArray("{\"publicKey\":\"AAAA\"}") << true << 400;
        QTest::newRow("device key not base64") << QByteArray("PUT") << "/e2ee/device-key" << QByteArray("{\"publicKey\":\"***\"}") << true << 400;
        // 2 MiB of spaces is not valid JSON either, so 413 instead of 400 shows that the size is
        // judged before the body is parsed.
        QTest::newRow("oversized body") << QByteArray("POST") << "/chats/groups" << QByteArray(2 * 1024 * 1024, ' ') << true << 413;
        QTest::newRow("push without token") << QByteArray("POST") << "/push/devices" << QByteArray("{\"platform\":\"windows\"}") << true << 400;
        QTest::newRow("qr claim unknown") << QByteArray("POST") << "/auth/qr/claim" << QByteArray("{\"id\":\"x\",\"secret\":\"y\"}") << false << 404;
        QTest::newRow("report without reason") << QByteArray("POST") << "/users/u_demo_bot/reports" << QByteArray("{\"reason\":\"\"}") << true << 400;
        QTest::newRow("call of odd kind") << QByteArray("POST") << "/chats/nope/calls" << QByteArray("{\"kind\":\"audio\"}") << true << 404;
        QTest::newRow("upload not multipart") << QByteArray("POST") << "/uploads" << QByteArray("{}") << true << 400;
    }
    void badInputIsRefusedWithRussianMessage()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, signedIn);
        QFETCH(int, status);
        // Signs in for signed-out rows too, since the last check needs a token to look for.
        const SignedIn user = harness->signIn(QStringLiteral("k@example.ru"), QStringLiteral("kira"));
        const Reply reply = harness->callRaw(method, path, body, signedIn ? user.accessToken : QString());
        QCOMPARE(reply.status, status);
        const QString message = reply.message();
        // At least one Cyrillic letter must be present. Ё and ё are listed apart because Unicode
        // places them outside the range from А to я. On failure the raw reply is printed.
        QVERIFY2(message.contains(QRegularExpression(QStringLiteral("[А-Яа-яЁё]"))), qPrintable(QString::fromUtf8(reply.raw)));
        // An error text must not repeat the caller's token back.
        QVERIFY(!message.contains(user.accessToken));
    }
};

// Supplies main() with a QCoreApplication, so the tests run without a display. The moc file
// included after it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestDevServerAuth)
#include "test_devserver_auth.moc"
