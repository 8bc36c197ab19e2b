// What the media viewer asks for: attachment bytes through Program.operations, downloaded
// over TLS, or read from the program's own picture folder and from nowhere else.

#include "core/app_state.h"
#include "core/attachments/local_media.h"
#include "frame/root/operations.h"
#include "support/memory_stores.h"
#include "support/script_server.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

using namespace kestalunid;
using namespace kestalunid::testing;

// Sends attachments through Operations::downloadAttachmentBytes and checks the bytes or the
// failure text that comes back. One scripted server, application state and picture folder are set
// up in initTestCase and shared by the tests, and fetch turns the two possible signals into a
// single value to compare.
class TestAttachmentBytes : public QObject {
    Q_OBJECT
    std::unique_ptr<ScriptServer> server;
    // Declared before operations, which is built on it. Members are destroyed in reverse order, so
    // operations goes first.
    std::unique_ptr<AppState> state;
    std::unique_ptr<frame::Operations> operations;
    QObject owner;
    QTemporaryDir supportDir; // the program's own folder

    // Runs the operation; the bytes it yields, or the failure text prefixed with "!".
    QVariant fetch(QVariantMap attachment)
    {
        attachment.insert(QStringLiteral("mimeType"), QStringLiteral("image/jpeg"));
        // The same for each attachment, whatever its real length: "PNGBYTES" has 8 bytes and is
        // still expected whole.
        attachment.insert(QStringLiteral("size"), 3);
        QObject *pending = operations->downloadAttachmentBytes(&owner, attachment, QStringLiteral("chat-1"));
        // The operation is known here only as a QObject, so its signals are named by text. Both
        // spies must be attached before the event loop runs again, or the outcome could be missed.
        QSignalSpy succeeded(pending, SIGNAL(succeeded(QVariant)));
        QSignalSpy failed(pending, SIGNAL(failed(QString)));
        if (!QTest::qWaitFor([&] { return succeeded.count() + failed.count() > 0; }, 20000))
            return QStringLiteral("!timeout");
        return failed.isEmpty() ? succeeded.first().first() : QVariant(QStringLiteral("!") + failed.first().first().toString());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Moves the standard locations to test folders, and comes first so that nothing created
        // below uses the user's own.
        QStandardPaths::setTestModeEnabled(true);
        server = std::make_unique<ScriptServer>();
        QVERIFY(server->start());
        // Without this the downloads would fail at the TLS handshake, as the server's certificate
        // would not be accepted.
        server->trustInThisProcess();
        state = std::make_unique<AppState>(AppConfig{server->apiBase()},
                                           PlatformServices{std::make_shared<MemorySecureStore>(), std::make_shared<MemoryPreferences>()});
        operations = std::make_unique<frame::Operations>(*state, supportDir.path());
    }

    void downloadsOverTls()
    {
        // Only this path gets an answer. "/files/gone.png" below has none, which makes it the
        // failing download.
        server->on("GET", "/files/photo.png", [](const RecordedRequest &) { return ScriptedResponse::json(200, "PNGBYTES"); });
        const QVariant bytes = fetch({{QStringLiteral("url"), server->origin() + QStringLiteral("/files/photo.png")},
                                      {QStringLiteral("name"), QStringLiteral("photo.png")}});
        QCOMPARE(bytes.toByteArray(), QByteArray("PNGBYTES"));
        const QVariant missing = fetch({{QStringLiteral("url"), server->origin() + QStringLiteral("/files/gone.png")},
                                        {QStringLiteral("name"), QStringLiteral("gone.png")}});
        QCOMPARE(missing.toString(), QStringLiteral("!Не удалось загрузить голосовое сообщение."));
    }

    void readsOnlyTheProgramsOwnPictures()
    {
        // Stored under the same folder that operations was given, which is what makes this address
        // readable.
        const QString stored = media::storeDemoAttachment(supportDir.path(), QByteArray("OWN"), QStringLiteral("wall.jpg"));
        QCOMPARE(fetch({{QStringLiteral("url"), stored}, {QStringLiteral("name"), QStringLiteral("wall.jpg")}}).toByteArray(),
                 QByteArray("OWN"));

        QTemporaryFile elsewhere;
        QVERIFY(elsewhere.open());
        elsewhere.write("SECRET");
        // Puts the bytes on disk, so the file is there and readable and the refusal can only come
        // from where it lies.
        elsewhere.flush();
        const QVariant outside = fetch({{QStringLiteral("url"), QUrl::fromLocalFile(elsewhere.fileName()).toString()},
                                        {QStringLiteral("name"), QStringLiteral("x.jpg")}});
        QCOMPARE(outside.toString(),
                 QStringLiteral("!Небезопасное соединение заблокировано. Сервер должен использовать HTTPS."));
    }
};

QTEST_GUILESS_MAIN(TestAttachmentBytes)
#include "test_attachment_bytes.moc"
