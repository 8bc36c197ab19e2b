// Two clients, each with its own stores and its own encryption service, against one local
// server: sign-in by e-mail code, registration, a direct chat with sealed texts, an edit,
// reactions, read marks, a sealed file, typing and presence. The server's stored rows and
// files hold no plain text.

#include "core/app_state.h"
#include "devserver_harness.h"
#include "e2ee/e2ee_service.h"
#include "support/memory_stores.h"
#include "support/test_runtime.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QUuid>

using namespace kestalunid;
using namespace kestalunid::testing;

namespace {
// Two signed-in clients hold one conversation, in which the core's own services seal and open the
// content while plain requests and test-owned sockets carry it. Signing in also sets up each
// client's encryption identity, and both must be ready before the first text is sealed. Each step
// is sent by one client and confirmed from the event the other receives, so the order of the steps
// matters. At the end the server is stopped and its files are searched for the plain content.
QString newClientId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
} // namespace

class TestDevServerEndToEnd : public QObject {
    Q_OBJECT
    std::unique_ptr<DevServerHarness> harness;

    // The live socket belongs to the test and is separate from the realtime channel inside the
    // state. The helpers dereference the state, so they can be called only after signIn has
    // created it. A missing access token comes back as an empty string.
    struct Client {
        std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
        std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
        std::unique_ptr<AppState> state;
        std::unique_ptr<RealtimeClient> live;
        QString id() const { return state->currentUserId(); }
        QString token() const { return state->accessToken().value_or(QString()); }
    };
    Client anna;
    Client boris;

    void signIn(Client &client, const QString &email, const QString &username)
    {
        client.state = std::make_unique<AppState>(AppConfig{harness->apiBase()}, PlatformServices{client.store, client.prefs});
        await(client.state->initialize());
        Json body = Json::object();
        body["email"] = email.toStdString();
        await(client.state->request(QStringLiteral("POST"), QStringLiteral("/auth/email/request-code"), body));
        // On a server this fresh verify must return true, meaning that the user is new. This is
        // why saveProfile follows.
        QVERIFY(await(client.state->verify(email, harness->codeFor(email))));
        await(client.state->saveProfile(username, username, QString(), std::nullopt, false));
        // The messenger start opened the core's own realtime channel; this test speaks for
        // the clients over its own sockets, so presence follows those alone.
        await(client.state->_disconnectRealtime());
        // The service reaches the server through the client's own request operation. It needs the
        // user's id, so it can start only after verify.
        await(client.state->e2ee().initialize(client.id(), client.state->requestOperation()));
        QVERIFY(client.state->e2ee().hasIdentity());
    }
    // The database is read together with its write-ahead log, because recent rows may be in the
    // log and not yet in the main file. A file that can't be opened is skipped, since the log may
    // be gone after a shutdown, so the caller has to check that something was read.
    QByteArray storedBytes()
    {
        QByteArray all;
        for (const QString &name : {QStringLiteral("/devserver.sqlite"), QStringLiteral("/devserver.sqlite-wal")}) {
            QFile file(harness->dataDir() + name);
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        QDir uploads(harness->dataDir() + QStringLiteral("/uploads"));
        for (const QString &name : uploads.entryList(QDir::Files)) {
            QFile file(uploads.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }

private Q_SLOTS:
    void init()
    {
        harness = std::make_unique<DevServerHarness>();
        QVERIFY(harness->start());
        signIn(anna, QStringLiteral("anna@example.ru"), QStringLiteral("anna"));
        signIn(boris, QStringLiteral("boris@example.ru"), QStringLiteral("boris"));
    }
    void cleanup()
    {
        // Assigning a new Client drops the state and the socket and gives fresh, empty stores, so
        // no session leaks into another test. This comes before the harness is destroyed.
        anna = Client();
        boris = Client();
        harness.reset();
    }

    void sealedConversation()
    {
        // Boris listens before Anna connects, and the chat between them exists by then, so her
        // presence event finds an open socket.
        boris.live = harness->connectRealtime(boris.token());
        QVERIFY(boris.live);
        Json direct = Json::object();
        direct["userId"] = boris.id().toStdString();
        const Json chat = await(anna.state->request(QStringLiteral("POST"), QStringLiteral("/chats/direct"), direct));
        const QString chatId = text(chat, "id");
        anna.live = harness->connectRealtime(anna.token());
        QVERIFY(anna.live);
        // The condition also compares the user, so that a presence event about someone else can't
        // satisfy it.
        const Json online = boris.live->waitFor([&](const Json &f) { return f.value("type", "") == "presence" && text(f, "userId") == anna.id(); });
        QVERIFY(online["online"].get<bool>());

        // Anna types, then sends a sealed text.
        Json typing = Json::object();
        typing["type"] = "typing";
        typing["chatId"] = chatId.toStdString();
        typing["active"] = true;
        anna.live->send(typing);
        QCOMPARE(text(boris.live->waitForType(QStringLiteral("typing")), "userId"), anna.id());

        const QString secret = QStringLiteral("Встречаемся у фонтана в 19:00");
        const QString clientId = newClientId();
        // The chat, the sender and the client id go into the sealing along with the text. The
        // reader has to pass the same three values, which Boris takes from the message he
        // receives.
        const auto payload = await(anna.state->e2ee().encryptText(chatId, anna.id(), clientId, secret, anna.state->requestOperation()));
        QVERIFY2(payload.has_value(), "the chat should be eligible: both sessions published their keys");
        Json message = Json::object();
        message["clientId"] = clientId.toStdString();
        message["type"] = "text";
        // The plain field stays empty, and the content travels only in the encryption object.
        message["text"] = "";
        message["encryption"] = payload->toJson();
        const Json posted = await(anna.state->request(QStringLiteral("POST"), "/chats/" + chatId + "/messages", message));
        const QString messageId = text(posted, "id");

        const Json created = boris.live->waitForType(QStringLiteral("message.created"))["message"];
        QCOMPARE(text(created, "text"), QString());
        // A text that can't be opened gives no value, which value_or turns into an empty string,
        // so the comparison below fails cleanly.
        const auto opened = await(boris.state->e2ee().decryptText(chatId, text(created, "senderId"), text(created, "clientId"),
                                                                  E2eePayload::fromJson(created["encryption"]), boris.state->requestOperation()));
        QCOMPARE(opened.value_or(QString()), secret);

        // Anna edits it, sealed again under the same identity of the message.
        const QString edited = QStringLiteral("Лучше в 20:00");
        // The edit reuses the client id of the original message. A new id would not match what
        // Boris passes when he opens the edited text.
        const auto editPayload = await(anna.state->e2ee().encryptText(chatId, anna.id(), clientId, edited, anna.state->requestOperation()));
        Json edit = Json::object();
        edit["text"] = "";
        edit["encryption"] = editPayload->toJson();
        await(anna.state->request(QStringLiteral("PATCH"), "/messages/" + messageId, edit));
        const Json editEvent = boris.live->waitForType(QStringLiteral("message.edited"));
        const auto reopened = await(boris.state->e2ee().decryptText(chatId, anna.id(), clientId, E2eePayload::fromJson(editEvent["encryption"]),
                                                                    boris.state->requestOperation()));
        QCOMPARE(reopened.value_or(QString()), edited);

        // Boris reacts and reads; Anna sees both.
        Json reaction = Json::object();
        reaction["emoji"] = "❤️";
        await(boris.state->request(QStringLiteral("POST"), "/messages/" + messageId + "/reactions", reaction));
        const Json reacted = anna.live->waitForType(QStringLiteral("message.reactions"));
        QCOMPARE(text(reacted, "changedBy"), boris.id());
        // One user reacted with one emoji, so the first entry has a count of 1.
        QCOMPARE(reacted["reactions"][0]["count"].get<int>(), 1);
        Json read = Json::object();
        read["messageId"] = messageId.toStdString();
        await(boris.state->request(QStringLiteral("POST"), "/chats/" + chatId + "/read", read));
        QCOMPARE(text(anna.live->waitForType(QStringLiteral("chat.read")), "userId"), boris.id());

        // A sealed file through the client's own upload and download: the server keeps
        // sealed bytes under a neutral name and type.
        QByteArray picture(150000, '\0');
        // The first term alone would repeat every 256 bytes, and the shifted term changes every 32
        // bytes to break that. At i = 32 the value is 992 ^ 1 = 993, whose low byte is 225. A
        // block that was moved or lost would therefore usually show in the comparison.
        for (int i = 0; i < picture.size(); ++i)
            picture[i] = char((i * 31) ^ (i >> 5));
        // The upload seals the bytes, and the name and the size of 640 by 480 are sealed
        // separately as metadata, which is opened further down.
        const MessageAttachment attachment = await(anna.state->uploadChatAttachment(
            chatId, picture, QStringLiteral("image/png"), QStringLiteral("отпуск.png"), std::nullopt, 640, 480));
        QVERIFY(attachment.encryption.has_value());
        Json fileMessage = Json::object();
        fileMessage["clientId"] = newClientId().toStdString();
        fileMessage["type"] = "image";
        fileMessage["text"] = "";
        fileMessage["attachment"] = attachment.toWireJson();
        await(anna.state->request(QStringLiteral("POST"), "/chats/" + chatId + "/messages", fileMessage));
        const Json fileCreated = boris.live->waitForType(QStringLiteral("message.created"))["message"];
        // This refers into fileCreated, which must stay alive as long as wire and enc are used.
        const Json &wire = fileCreated["attachment"];
        QCOMPARE(text(wire, "mimeType"), QStringLiteral("application/octet-stream"));
        QVERIFY(text(wire, "name").startsWith(QStringLiteral("encrypted-")));
        const MessageAttachment received = MessageAttachment::fromJson(wire);
        // Boris has only what came over the wire: the address, the encryption fields of the
        // attachment and the chat id. Getting the same bytes back shows that these are enough.
        const QByteArray plainFile = await(boris.state->downloadAttachmentBytes(received.url, received, chatId));
        QVERIFY(plainFile == picture);
        const Json &enc = wire["encryption"];
        // The metadata has its own nonce, ciphertext and authentication code, so it can be opened
        // without the file. The key version and the file id come from the same encryption object.
        const auto plainMeta = await(boris.state->e2ee().decryptFileMetadata(chatId, enc["keyVersion"].get<qint64>(), text(enc, "fileId"),
                                                                             text(enc, "metadataNonce"), text(enc, "metadataCiphertext"),
                                                                             text(enc, "metadataMac"), boris.state->requestOperation()));
        QVERIFY(plainMeta.has_value());
        QCOMPARE(text(*plainMeta, "name"), QStringLiteral("отпуск.png"));
        QCOMPARE((*plainMeta)["width"].get<int>(), 640);

        // What the server stored: neither text, nor the file, nor its name in the clear.
        anna.live.reset();
        // The offline event shows that the server has noticed the closed socket. A null result
        // would mean that no such event came in time.
        QVERIFY(!boris.live->waitFor([&](const Json &f) { return f.value("type", "") == "presence" && !f["online"].get<bool>(); }).is_null());
        // The server is stopped before its files are read, so nothing is being written during the
        // search.
        harness->stop();
        const QByteArray stored = storedBytes();
        // Without this check the searches below would also pass if no file had been read.
        QVERIFY(!stored.isEmpty());
        QVERIFY(!stored.contains(secret.toUtf8()));
        QVERIFY(!stored.contains(edited.toUtf8()));
        QVERIFY(!stored.contains(QStringLiteral("отпуск").toUtf8()));
        // A slice of 64 bytes is enough to find a plain copy and doesn't depend on how the file's
        // beginning is stored.
        QVERIFY(!stored.contains(picture.mid(1000, 64)));
    }
};

QTEST_GUILESS_MAIN(TestDevServerEndToEnd)
#include "test_devserver_e2e.moc"
