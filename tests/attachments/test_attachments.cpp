// Uploads and downloads against the scripted server: the multipart form, sealing with the
// chat key, the size limit, token renewal, the memory of opened files, and where the bearer
// token may go.

#include "core/attachments/attachment_cache.h"
#include "e2ee/key_registry.h"
#include "support/dropping_listener.h"

#include <QTest>

using namespace kestalunid;
using namespace kestalunid::testing;

namespace {

// The chat the sealing tests use; they register it with registry->serve and list its sessions
// before the first upload.
const QString kChat = QStringLiteral("chat-1");

// The bytes of the "file" part of a multipart body, and that part's headers.
struct FilePart {
    QByteArray headers;
    QByteArray bytes;
};

// Takes the first line of the body as the boundary, then cuts the headers at the blank line and
// the bytes at the next boundary, so the file has to be the first part. For "--b\r\nH:
// 1\r\n\r\nDATA\r\n--b--", lineEnd is 3, headEnd 9 and end 17, which gives the headers "H: 1" and
// the bytes "DATA".
FilePart filePart(const QByteArray &body)
{
    const qsizetype lineEnd = body.indexOf("\r\n");
    const QByteArray boundary = body.left(lineEnd);
    const qsizetype headEnd = body.indexOf("\r\n\r\n", lineEnd);
    const qsizetype end = body.indexOf("\r\n" + boundary, headEnd);
    return FilePart{body.mid(lineEnd + 2, headEnd - lineEnd - 2), body.mid(headEnd + 4, end - headEnd - 4)};
}

// A successful upload answer. Its name, type and size differ from what the tests send, so an
// attachment that shows the caller's values cannot have taken them from the server.
ScriptedResponse uploaded(const char *url)
{
    return ScriptedResponse::json(201, QByteArray(R"({"url":")") + url
                                           + R"(","name":"server-name","mimeType":"application/octet-stream","size":1})");
}

} // namespace

// Each test scripts the server's answers, drives one or both devices through their AppState, and
// then checks the result together with the requests the server recorded. The request counts matter
// as much as the results: they show what was answered from memory, retried, or refused before
// sending.
class TestAttachments : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptServer> server;
    std::unique_ptr<KeyRegistry> registry;
    std::unique_ptr<Device> anna;
    std::unique_ptr<Device> boris;

    // Builds an address on the scripted server's own origin, port included, so that a download
    // really reaches the handlers set with server->on.
    QString fileUrl(const char *name) const { return server->origin() + QStringLiteral("/files/") + QLatin1String(name); }

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so scripted answers and
    // recorded requests start empty. The exact request counts in the tests rely on that. If a
    // check in here fails, the test function itself is not run.
    void init()
    {
        server = std::make_unique<ScriptServer>();
        QVERIFY(server->start());
        server->trustInThisProcess();
        registry = std::make_unique<KeyRegistry>(*server);
        // The last argument is the device's access token, seen later as "Bearer A1"; the session
        // ids listed for a chat, such as "s-A1", are formed from it too.
        anna = std::make_unique<Device>(*server, QStringLiteral("u1"), "A1");
        boris = std::make_unique<Device>(*server, QStringLiteral("u2"), "B1");
    }

    void plainUploadKeepsNameAndType()
    {
        // This chat is never registered with the registry and the device is not initialized, so
        // the file goes out unsealed.
        server->enqueue("POST", "/api/v1/uploads", uploaded("https://127.0.0.1/files/f1"));
        const MessageAttachment a = await(anna->state->uploadChatAttachment(
            QStringLiteral("group-9"), "PNGDATA", QStringLiteral("image/png"), QStringLiteral("cat \"1\".png"),
            std::nullopt, 640, 480));
        QCOMPARE(a.url, QStringLiteral("https://127.0.0.1/files/f1"));
        QCOMPARE(a.name, QStringLiteral("cat \"1\".png"));
        QCOMPARE(a.mimeType, QStringLiteral("image/png"));
        // The length of "PNGDATA", not the size of 1 in the server's answer.
        QCOMPARE(a.size, 7);
        QCOMPARE(a.width, std::optional<qint64>(640));
        QVERIFY(!a.encryption);
        const RecordedRequest upload = server->requestsTo("POST", "/api/v1/uploads").first();
        QCOMPARE(upload.headers.value("authorization"), QByteArray("Bearer A1"));
        const FilePart part = filePart(upload.body);
        // Inside the header the quotes of the file name are escaped with a backslash; the
        // attachment's own name, checked above, stays unescaped.
        QVERIFY(part.headers.contains("form-data; name=\"file\"; filename=\"cat \\\"1\\\".png\""));
        QVERIFY(part.headers.contains("Content-Type: image/png"));
        QCOMPARE(part.bytes, QByteArray("PNGDATA"));
    }

    // Follows one file from Anna's upload through the server to Boris: the POST handler keeps the
    // sealed bytes it received, and the GET handlers serve them back, first intact and then with
    // one bit changed.
    void sealedUploadHidesTheFileAndOpensOnTheOtherDevice()
    {
        anna->initialize();
        boris->initialize();
        // Both sessions have to be listed, since Boris opens the file with his own device further
        // down.
        registry->serve(kChat).listedSessions = {QStringLiteral("s-A1"), QStringLiteral("s-B1")};
        QByteArray sealedOnServer;
        server->on("POST", "/api/v1/uploads", [&](const RecordedRequest &request) {
            sealedOnServer = filePart(request.body).bytes;
            return uploaded("https://127.0.0.1/files/sealed");
        });
        // The explicit length, 18, counts the leading 0x89 byte and the 17 characters after it;
        // repeated 100 times, the picture has 1800 bytes.
        const QByteArray picture = QByteArray("\x89PNG picture bytes", 18).repeated(100);
        const MessageAttachment a = await(anna->state->uploadChatAttachment(kChat, picture, QStringLiteral("image/png"),
                                                                           QStringLiteral("holiday.png"), std::nullopt, 3, 2));
        QVERIFY(a.encryption);
        QCOMPARE(a.encryption->fileId.size(), 24);
        QCOMPARE(a.name, QStringLiteral("holiday.png"));
        QCOMPARE(a.mimeType, QStringLiteral("image/png"));
        // The attachment carries the size of the plain picture, 1800, and not that of the sealed
        // bytes.
        QCOMPARE(a.size, picture.size());
        const FilePart part = filePart(server->requestsTo("POST", "/api/v1/uploads").first().body);
        // The server sees only a name built from the file id and a neutral type; the real name and
        // type travel in the attachment.
        QVERIFY(part.headers.contains("filename=\"encrypted-" + a.encryption->fileId.toUtf8() + ".bin\""));
        QVERIFY(part.headers.contains("Content-Type: application/octet-stream"));
        QVERIFY(!sealedOnServer.contains("PNG picture"));

        // The other device downloads, opens, and then answers from memory.
        MessageAttachment received = a;
        // The URL in the scripted upload answer has no port, so it is replaced by one on the
        // running server.
        received.url = fileUrl("sealed");
        server->on("GET", "/files/sealed", [&](const RecordedRequest &) { return ScriptedResponse::json(200, sealedOnServer); });
        QCOMPARE(await(boris->state->downloadAttachmentBytes(received.url, received, kChat)), picture);
        QCOMPARE(await(boris->state->downloadAttachmentBytes(received.url, received, kChat)), picture);
        // Two downloads but one request: the second was answered from the opened file held in
        // memory.
        QCOMPARE(server->requestsTo("GET", "/files/sealed").size(), 1);

        // Damaged bytes do not open.
        MessageAttachment damaged = received;
        // The encryption data is that of the file just opened, only the URL is new. The failure
        // below therefore also shows that the remembered picture is not handed out for another
        // URL.
        damaged.url = fileUrl("damaged");
        QByteArray flipped = sealedOnServer;
        flipped[5] = char(flipped[5] ^ 1);
        server->on("GET", "/files/damaged", [&](const RecordedRequest &) { return ScriptedResponse::json(200, flipped); });
        QCOMPARE(failureOf(boris->state->downloadAttachmentBytes(damaged.url, damaged, kChat)),
                 QStringLiteral("Не удалось расшифровать файл."));
    }

    void sealedSizeLimit_data()
    {
        // The size is that of the file before sealing: 50 * 1024 * 1024 = 52428800 bytes still
        // pass, one more does not.
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("uploads");
        QTest::newRow("exactly 50 MiB") << qsizetype(52428800) << true;
        QTest::newRow("one byte more") << qsizetype(52428801) << false;
    }
    void sealedSizeLimit()
    {
        QFETCH(qsizetype, size);
        QFETCH(bool, uploads);
        anna->initialize();
        registry->serve(kChat).listedSessions = {QStringLiteral("s-A1")};
        server->on("POST", "/api/v1/uploads", [](const RecordedRequest &) { return uploaded("https://127.0.0.1/files/big"); });
        const QString failure = failureOf(anna->state->uploadChatAttachment(kChat, QByteArray(size, 'x'),
                                                                           QStringLiteral("video/mp4"), QStringLiteral("v.mp4")));
        // failureOf gives an empty text when the call succeeds, so an empty failure has to
        // coincide with the row that uploads.
        QCOMPARE(failure.isEmpty(), uploads);
        if (!uploads)
            QCOMPARE(failure, QStringLiteral("Файл слишком большой после шифрования."));
        // The file that is too large is refused on the device: no request reaches the server.
        QCOMPARE(server->requestsTo("POST", "/api/v1/uploads").size(), uploads ? 1 : 0);
    }

    void uploadAnswers_data()
    {
        // firstStatus selects the script in uploadAnswers. secondBody is used only in the 401
        // rows, where "ok" is a marker for a successful second answer and anything else is the
        // body of a second 401.
        QTest::addColumn<int>("firstStatus");
        QTest::addColumn<QByteArray>("secondBody"); // the answer after a renewal
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("refreshes");
        QTest::newRow("401 renewed once, then accepted") << 401 << QByteArray("ok") << QString() << 1;
        QTest::newRow("401 twice, with message") << 401 << QByteArray(R"({"message":"Нет доступа."})") << "Нет доступа." << 1;
        QTest::newRow("401 twice, without message") << 401 << QByteArray("") << "Сервер не принял файл." << 1;
        QTest::newRow("413 with message") << 413 << QByteArray() << "Файл слишком велик." << 0;
        QTest::newRow("200 but not an object") << 200 << QByteArray() << "Сервер не принял файл." << 0;
    }
    void uploadAnswers()
    {
        QFETCH(int, firstStatus);
        QFETCH(QByteArray, secondBody);
        QFETCH(QString, failure);
        QFETCH(int, refreshes);
        if (firstStatus == 401) {
            // The two answers are given out in order: the first upload gets the bare 401, the
            // retry after the renewal gets the second one. A second 401 ends the attempt, which is
            // why the table expects one refresh there and not two.
            server->enqueue("POST", "/api/v1/uploads", ScriptedResponse::empty(401));
            server->enqueue("POST", "/api/v1/uploads",
                            secondBody == "ok" ? uploaded("https://127.0.0.1/files/x") : ScriptedResponse::json(401, secondBody));
        } else if (firstStatus == 413) {
            server->enqueue("POST", "/api/v1/uploads", ScriptedResponse::json(413, R"({"message":"Файл слишком велик."})"));
        } else {
            // Valid JSON with a success status, but an array, so there is no attachment to read
            // from it.
            server->enqueue("POST", "/api/v1/uploads", ScriptedResponse::json(200, "[1]"));
        }
        // Set for every row, also those that expect no renewal, so a count of 0 means the client
        // did not ask.
        server->on("POST", "/api/v1/auth/refresh", [](const RecordedRequest &) {
            return ScriptedResponse::json(200, R"({"accessToken":"A2","refreshToken":"R2"})");
        });
        QCOMPARE(failureOf(anna->state->uploadAttachment("x", QStringLiteral("text/plain"), QStringLiteral("a.txt"))), failure);
        QCOMPARE(server->requestsTo("POST", "/api/v1/auth/refresh").size(), refreshes);
        // The last upload is the retry, and it has to carry the renewed token instead of the one
        // that was just rejected.
        if (refreshes)
            QCOMPARE(server->requestsTo("POST", "/api/v1/uploads").last().headers.value("authorization"), QByteArray("Bearer A2"));
    }

    void uploadRefusesMalformedMediaTypeAndDeadServer()
    {
        bool refused = false;
        try {
            // The line break would end the part's header line and begin another one. FormatError
            // is caught by its type, so any other exception leaves the test and fails it.
            await(anna->state->uploadAttachment("x", QStringLiteral("not a type\r\nX-Evil: 1"), QStringLiteral("a")));
        } catch (const FormatError &) {
            refused = true;
        }
        QVERIFY(refused);
        // The connection closes without an HTTP answer, so there is neither a status nor a message
        // to show and the text about the connection is expected.
        server->on("POST", "/api/v1/uploads", [](const RecordedRequest &) { return ScriptedResponse::dropSocket(); });
        QCOMPARE(failureOf(anna->state->uploadAttachment("x", QStringLiteral("text/plain"), QStringLiteral("a.txt"))),
                 QStringLiteral("Не удалось загрузить файл. Проверьте подключение."));
    }

    // The bearer token goes only to the API's own origin over https; plain files are fetched
    // again each time; http and file URLs are never fetched.
    void downloadsAndTheToken()
    {
        server->on("GET", "/files/plain", [](const RecordedRequest &) { return ScriptedResponse::json(200, "PLAIN"); });
        const QString own = server->origin() + QStringLiteral("/files/plain");
        QCOMPARE(await(anna->state->downloadAttachmentBytes(own, std::nullopt, kChat)), QByteArray("PLAIN"));
        QCOMPARE(await(anna->state->downloadAttachmentBytes(own, std::nullopt, kChat)), QByteArray("PLAIN"));
        QCOMPARE(server->requestsTo("GET", "/files/plain").size(), 2);
        QCOMPARE(server->requests().last().headers.value("authorization"), QByteArray("Bearer A1"));

        // Same server under another host name: a foreign origin, fetched without the token.
        const QString foreign = QStringLiteral("https://localhost:%1/files/plain").arg(server->port());
        QCOMPARE(await(anna->state->downloadAttachmentBytes(foreign, std::nullopt, kChat)), QByteArray("PLAIN"));
        QVERIFY(!server->requests().last().headers.contains("authorization"));
        QVERIFY(anna->state->mediaHeadersFor(foreign).isEmpty());
        QCOMPARE(anna->state->mediaHeadersFor(own).value(QStringLiteral("Authorization")), QStringLiteral("Bearer A1"));

        // Taken before the refused calls, so the comparison below shows that neither of them added
        // a request.
        const int before = server->requests().size();
        const QString insecure = QStringLiteral("Небезопасное соединение заблокировано. Сервер должен использовать HTTPS.");
        // Host and port are those of the API's own server; only the scheme differs, and that alone
        // is enough for a refusal.
        QCOMPARE(failureOf(anna->state->downloadAttachmentBytes(QStringLiteral("http://127.0.0.1:%1/files/plain").arg(server->port()),
                                                                std::nullopt, kChat)), insecure);
        QCOMPARE(failureOf(anna->state->downloadAttachmentBytes(QStringLiteral("file:///etc/passwd"), std::nullopt, kChat)), insecure);
        QCOMPARE(server->requests().size(), before);
        QVERIFY(anna->state->mediaHeadersFor(QStringLiteral("http://127.0.0.1:%1/x").arg(server->port())).isEmpty());

        server->on("GET", "/files/missing", [](const RecordedRequest &) { return ScriptedResponse::empty(404); });
        QCOMPARE(failureOf(anna->state->downloadAttachmentBytes(server->origin() + QStringLiteral("/files/missing"),
                                                                std::nullopt, kChat)),
                 QStringLiteral("Не удалось загрузить голосовое сообщение."));
    }

    // An http API base is refused for uploads before anything is sent, also for a chat file.
    void insecureBaseIsRefusedForUploads_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("http loopback") << "127.0.0.1";
        QTest::newRow("http localhost") << "localhost";
    }
    void insecureBaseIsRefusedForUploads()
    {
        QFETCH(QString, host);
        DroppingListener plain;
        QVERIFY(plain.isListening());
        // A separate AppState, because the devices from init talk to the https server. Its stores
        // live in memory.
        AppState insecure(AppConfig{QStringLiteral("http://%1:%2/api/v1").arg(host).arg(plain.serverPort())},
                          PlatformServices{std::make_shared<MemorySecureStore>(), std::make_shared<MemoryPreferences>()});
        Json pair = Json::object();
        pair["accessToken"] = "A1";
        pair["refreshToken"] = "R1";
        // Tokens are in place, so the refusal cannot come from a missing sign-in.
        await(insecure.tokens(pair));
        const QString refused = QStringLiteral("Небезопасное соединение заблокировано. Сервер должен использовать HTTPS.");
        QCOMPARE(failureOf(insecure.uploadAttachment("x", QStringLiteral("text/plain"), QStringLiteral("a.txt"))), refused);
        QCOMPARE(failureOf(insecure.uploadChatAttachment(kChat, "x", QStringLiteral("text/plain"), QStringLiteral("a.txt"))), refused);
        // Not even a connection was opened, so neither the token nor the file left the process.
        QCOMPARE(plain.connections, 0);
    }

    // A body many times the network read-ahead window arrives whole and in order.
    void largeDownloadArrivesWhole()
    {
        // The 7 extra bytes make the length odd, so the last block read is a partial one whatever
        // even block size is used.
        QByteArray file(3 * 1024 * 1024 + 7, Qt::Uninitialized);
        // i * 131 alone repeats every 256 bytes; mixing in i >> 11 changes the pattern every 2048
        // bytes, so swapped blocks show up. Byte 0 is 0, for example, while byte 2048 is 1.
        for (qsizetype i = 0; i < file.size(); ++i)
            file[i] = char((i * 131) ^ (i >> 11));
        server->on("GET", "/files/large", [&](const RecordedRequest &) { return ScriptedResponse::json(200, file); });
        const QByteArray back = await(anna->state->downloadAttachmentBytes(fileUrl("large"), std::nullopt, kChat));
        // Compared first, so a body cut short is reported with both lengths.
        QCOMPARE(back.size(), file.size());
        QVERIFY(back == file);
    }

    void openedFilesAreBoundedLeastRecentlyUsedFirst()
    {
        // The limit is 10 bytes in total, counted over the values: "aaaa" and "bbbb" make 8 and
        // both fit.
        AttachmentCache cache(10);
        cache.put(QStringLiteral("a"), "aaaa");
        cache.put(QStringLiteral("b"), "bbbb");
        QVERIFY(cache.get(QStringLiteral("a"))); // a is now the most recent
        cache.put(QStringLiteral("c"), "cccc");  // 12 bytes > 10: b goes
        QVERIFY(!cache.get(QStringLiteral("b")));
        QVERIFY(cache.get(QStringLiteral("a")) && cache.get(QStringLiteral("c")));
        QCOMPARE(cache.totalBytes(), 8);
        // Larger than the whole limit, so it is not kept, and it pushes nothing out either: the
        // sum of 10 below still needs the 4 bytes of c.
        cache.put(QStringLiteral("huge"), QByteArray(11, 'h'));
        QVERIFY(!cache.get(QStringLiteral("huge")));
        cache.put(QStringLiteral("a"), "aaaaaa"); // replacing keeps the sum right
        // 8 - 4 + 6: the old value of a is subtracted before the new one counts, so c can stay.
        QCOMPARE(cache.totalBytes(), 10);
    }
};

// Runs the slots under a QCoreApplication: the network needs an event loop, but no display is
// required.
QTEST_GUILESS_MAIN(TestAttachments)
#include "test_attachments.moc"
