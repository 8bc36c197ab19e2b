// Sending and changing messages against the scripted server: the local copy, retries,
// sealing, the relay hand-off when the server is gone, forwarding, reactions, read marks.

#include "e2ee/key_registry.h"
#include "platform/relay/relay_channel.h"
#include "relay/kilm_service.h"

#include <QTest>

using namespace kestalunid;
using namespace kestalunid::testing;

namespace {

class AcceptingRelay final : public RelayChannel {
public:
    QStringList sent;
    QCoro::Task<void> start(QString) override { co_return; }
    QCoro::Task<QVariant> send(QString packet) override
    {
        sent.append(packet);
        co_return QVariant(true);
    }
    int peerCount() const override { return 1; }
};

QByteArray chatsJson()
{
    return R"([{"id":"d1","type":"direct","title":"Пётр","peer":{"id":"u2","displayName":"Пётр"},"unreadCount":3,)"
           R"("createdAt":"2024-05-01T09:30:00Z","updatedAt":"2024-05-01T09:30:00Z"},)"
           R"({"id":"g1","type":"group","title":"Группа","unreadCount":2,"createdAt":"2024-05-01T09:30:00Z","updatedAt":"2024-05-01T09:30:00Z"}])";
}

QByteArray archivedJson()
{
    return R"([{"id":"a1","type":"group","unreadCount":5,"createdAt":"2024-05-01T09:30:00Z","updatedAt":"2024-05-01T09:30:00Z"}])";
}

// Echoes a posted message back as the server's copy.
ScriptedResponse echo(const RecordedRequest &request)
{
    Json body = Json::parse(request.body.toStdString());
    Json stored = body;
    const QString path = QString::fromUtf8(request.path);
    stored["id"] = "srv-" + body["clientId"].get<std::string>();
    stored["chatId"] = toStd(path.section(QLatin1Char('/'), 4, 4));
    stored["senderId"] = "u1";
    stored["createdAt"] = "2024-05-01T10:00:00Z";
    return ScriptedResponse::json(201, dumpJson(stored));
}

} // namespace

class TestOutgoing : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptServer> server;
    std::unique_ptr<KeyRegistry> registry;
    std::unique_ptr<Device> anna;
    std::unique_ptr<Device> boris;

    AppState &state() { return *anna->state; }


    // Sealed chats: the direct chat d1 and the group g1 both have keys.
    void withKeys()
    {
        anna->initialize();
        boris->initialize();
        registry->serve(QStringLiteral("d1")).listedSessions = {QStringLiteral("s-A1"), QStringLiteral("s-B1")};
        registry->serve(QStringLiteral("g1")).listedSessions = {QStringLiteral("s-A1"), QStringLiteral("s-B1")};
    }

private Q_SLOTS:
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
        server->on("GET", "/api/v1/chats", [](const RecordedRequest &r) {
            return ScriptedResponse::json(200, r.path.contains("archived=true") ? archivedJson() : chatsJson());
        });
        await(state().loadChats(false));
        await(state().loadChats(true));
    }

    void blankTextSendsNothing()
    {
        const int before = server->requests().size();
        await(state().sendText(QStringLiteral("g1"), QStringLiteral("  \n ")));
        QCOMPARE(server->requests().size(), before);
        QVERIFY(state().messages().value(QStringLiteral("g1")).isEmpty());
    }

    void localCopyFirstThenServerCopyInClear()
    {
        QString seenWhilePending;
        server->on("POST", "/api/v1/chats/g1/messages", [&](const RecordedRequest &r) {
            const auto timeline = state().messages().value(QStringLiteral("g1"));
            if (!timeline.isEmpty())
                seenWhilePending = timeline.last().id + QLatin1Char('|') + deliveryStateName(timeline.last().delivery);
            return echo(r);
        });
        await(state().sendText(QStringLiteral("g1"), QStringLiteral("  привет  "), QStringLiteral("m0")));
        const Json body = Json::parse(server->requestsTo("POST", "/api/v1/chats/g1/messages").first().body.toStdString());
        const QString clientId = fromStd(body["clientId"].get<std::string>());
        QCOMPARE(seenWhilePending, QStringLiteral("local:") + clientId + QStringLiteral("|sending"));
        const QByteArray expected = QByteArray(R"({"clientId":")") + clientId.toUtf8()
            + QByteArray(R"(","type":"text","text":"привет","replyToId":"m0"})");
        QCOMPARE(dumpJson(body), expected);
        const auto timeline = state().messages().value(QStringLiteral("g1"));
        QCOMPARE(timeline.size(), 1);
        QCOMPARE(timeline.first().id, QStringLiteral("srv-") + clientId);
        QCOMPARE(timeline.first().delivery, DeliveryState::Sent);
    }

    void failedSendThenRetryInPlace()
    {
        server->enqueue("POST", "/api/v1/chats/g1/messages", ScriptedResponse::json(500, R"({"message":"Сбой."})"));
        QCOMPARE(failureOf(state().sendText(QStringLiteral("g1"), QStringLiteral("раз"))), QStringLiteral("Сбой."));
        QCOMPARE(state().lastErrorText(), QStringLiteral("Сбой."));
        const ChatMessage failed = state().messages().value(QStringLiteral("g1")).first();
        QCOMPARE(failed.delivery, DeliveryState::Failed);

        server->on("POST", "/api/v1/chats/g1/messages", echo);
        await(state().retryMessage(failed));
        const auto timeline = state().messages().value(QStringLiteral("g1"));
        QCOMPARE(timeline.size(), 1);
        QCOMPARE(timeline.first().clientId, failed.clientId);
        QCOMPARE(timeline.first().id, QStringLiteral("srv-") + failed.clientId);
        const auto posts = server->requestsTo("POST", "/api/v1/chats/g1/messages");
        QCOMPARE(Json::parse(posts.last().body.toStdString())["clientId"].get<std::string>(), toStd(failed.clientId));
    }

    // With the server gone after sealing: a direct text goes to a started relay and shows as
    // sent; without a relay, and in a group, it shows as failed.
    void serverOutage_data()
    {
        QTest::addColumn<QString>("chatId");
        QTest::addColumn<bool>("withRelay");
        QTest::addColumn<bool>("sent");
        QTest::newRow("direct, relay started") << "d1" << true << true;
        QTest::newRow("direct, no relay exists") << "d1" << false << false;
        QTest::newRow("group, relay started") << "g1" << true << false;
    }
    void serverOutage()
    {
        QFETCH(QString, chatId);
        QFETCH(bool, withRelay);
        QFETCH(bool, sent);
        auto relay = std::make_shared<AcceptingRelay>();
        if (withRelay) {
            anna->state = std::make_unique<AppState>(AppConfig{server->apiBase()},
                                                     PlatformServices{anna->store, std::make_shared<MemoryPreferences>(), relay});
            Json tokens = Json::object();
            tokens["accessToken"] = "A1";
            tokens["refreshToken"] = "refresh";
            await(anna->state->tokens(tokens));
            anna->signIn(*server);
            await(state().loadChats(false));
            await(state().kilm().setEnabled());
        }
        withKeys();
        server->on("POST", "/api/v1/chats/" + chatId.toUtf8() + "/messages",
                   [](const RecordedRequest &) { return ScriptedResponse::dropSocket(); });
        const QString failure = failureOf(state().sendText(chatId, QStringLiteral("секрет")));
        QCOMPARE(failure.isEmpty(), sent);
        const ChatMessage local = state().messages().value(chatId).first();
        QCOMPARE(local.delivery, sent ? DeliveryState::Sent : DeliveryState::Failed);
        QCOMPARE(relay->sent.size(), sent ? 1 : 0);
        if (sent) {
            QVERIFY(state().lastErrorText().isEmpty());
            const Json packet = Json::parse(relay->sent.first().toStdString());
            QCOMPARE(packet["payload"]["recipientId"].get<std::string>(), std::string("u2"));
            QCOMPARE(packet["payload"]["text"].get<std::string>(), std::string(""));
            QVERIFY(!relay->sent.first().contains(QStringLiteral("секрет")));
        }
    }

    void sealedTextAndAttachmentForms()
    {
        withKeys();
        server->on("POST", "/api/v1/chats/g1/messages", echo);
        await(state().sendText(QStringLiteral("g1"), QStringLiteral("тайна")));
        const Json sealed = Json::parse(server->requestsTo("POST", "/api/v1/chats/g1/messages").last().body.toStdString());
        QCOMPARE(sealed["text"].get<std::string>(), std::string(""));
        QVERIFY(sealed.contains("encryption"));
        QCOMPARE(state().messages().value(QStringLiteral("g1")).last().text, QStringLiteral("тайна")); // opened again

        MessageAttachment attachment;
        attachment.url = QStringLiteral("https://127.0.0.1/files/f");
        attachment.name = QStringLiteral("a.pdf");
        attachment.mimeType = QStringLiteral("application/pdf");
        attachment.size = 10;
        await(state().sendAttachment(QStringLiteral("g1"), attachment, QStringLiteral("file")));
        const Json withFile = Json::parse(server->requestsTo("POST", "/api/v1/chats/g1/messages").last().body.toStdString());
        QCOMPARE(withFile["text"].get<std::string>(), std::string(""));
        QVERIFY(!withFile.contains("encryption")); // attachment-only messages are not sealed here
        QVERIFY(withFile["attachment"] == attachment.toWireJson());
    }

    void forwardReactAndMarkRead()
    {
        ChatMessage message = ChatMessage::fromJson(Json::parse(
            R"({"id":"m1","chatId":"g1","senderId":"u2","text":"hi","createdAt":"2024-05-01T09:30:00Z","reactions":[{"emoji":"👍🏽","count":1,"mine":true}]})"));
        server->enqueue("POST", "/api/v1/messages/m1/forward", ScriptedResponse::empty(204));
        await(state().forwardMessage(message, {QStringLiteral("d1"), QStringLiteral("g1"), QStringLiteral("a1")}));
        const Json forward = Json::parse(server->requestsTo("POST", "/api/v1/messages/m1/forward").first().body.toStdString());
        QCOMPARE(forward["targets"].size(), size_t(3));
        QSet<std::string> clientIds;
        for (const Json &t : forward["targets"])
            clientIds.insert(t["clientId"].get<std::string>());
        QCOMPARE(clientIds.size(), 3);
        QCOMPARE(forward["targets"][2]["chatId"].get<std::string>(), std::string("a1"));

        server->enqueue("DELETE", "/api/v1/messages/m1/reactions/%F0%9F%91%8D%F0%9F%8F%BD", ScriptedResponse::json(200, "[]"));
        await(state().toggleReaction(message, QStringLiteral("👍🏽")));
        QCOMPARE(server->requests().last().method, QByteArray("DELETE"));

        server->on("POST", "/api/v1/chats/a1/read", [](const RecordedRequest &) { return ScriptedResponse::empty(204); });
        server->on("POST", "/api/v1/chats/g1/read", [](const RecordedRequest &) { return ScriptedResponse::empty(204); });
        await(state().markRead(QStringLiteral("a1")));
        QCOMPARE(server->requests().last().body, QByteArray("{}"));
        QCOMPARE(state().archivedChats().first().unreadCount, 5);
        await(state().markRead(QStringLiteral("g1"), QStringLiteral("m1")));
        QCOMPARE(server->requests().last().body, QByteArray(R"({"messageId":"m1"})"));
        QCOMPARE(state().findChat(QStringLiteral("g1"))->unreadCount, 0);
    }
};

QTEST_GUILESS_MAIN(TestOutgoing)
#include "test_outgoing.moc"
