// Sending and changing messages against the scripted server: the local copy, retries,
// sealing, the relay hand-off when the server is gone, editing, deleting, pinning,
// forwarding, reactions, bot buttons and read marks.

#include "e2ee/key_registry.h"
#include "platform/relay/relay_channel.h"
#include "relay/kilm_service.h"

#include <QSignalSpy>
#include <QTest>

using namespace kestalunid;
using namespace kestalunid::testing;

namespace {

// Stands in for a relay that takes every packet: start finishes at once, send keeps the packet for
// later checks and answers true, and one peer is always reported.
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

// The unread counts differ from chat to chat (3, 2, and 5 in the archived list), so a count that
// ends up on the wrong chat is noticed. The peer u2 of d1 is the recipient expected in the relay
// packet.
QByteArray chatsJson()
{
    return R"([{"id":"d1","type":"direct","title":"Пётр","peer":{"id":"u2","displayName":"Пётр"},"unreadCount":3,)"
           R"("createdAt":"2024-05-01T09:30:00Z","updatedAt":"2024-05-01T09:30:00Z"},)"
           R"({"id":"g1","type":"group","title":"Группа","unreadCount":2,"createdAt":"2024-05-01T09:30:00Z","updatedAt":"2024-05-01T09:30:00Z"}])";
}

// a1 is found in the archived list alone, which lets forwardReactAndMarkRead look at a chat
// outside the active list.
QByteArray archivedJson()
{
    return R"([{"id":"a1","type":"group","unreadCount":5,"createdAt":"2024-05-01T09:30:00Z","updatedAt":"2024-05-01T09:30:00Z"}])";
}

// Echoes a posted message back as the server's copy.
ScriptedResponse echo(const RecordedRequest &request)
{
    Json body = Json::parse(request.body.toStdString());
    // Starting from a copy of the posted body returns the text, reply link, attachment and sealed
    // form just as they were sent.
    Json stored = body;
    const QString path = QString::fromUtf8(request.path);
    // Deriving the id from the client id lets a test work out which server id to expect, although
    // client ids are made during the send.
    stored["id"] = "srv-" + body["clientId"].get<std::string>();
    // Splitting "/api/v1/chats/g1/messages" at the slashes gives an empty section 0, then api, v1
    // and chats, so section 4 is the chat id g1.
    stored["chatId"] = toStd(path.section(QLatin1Char('/'), 4, 4));
    stored["senderId"] = "u1";
    stored["createdAt"] = "2024-05-01T10:00:00Z";
    return ScriptedResponse::json(201, dumpJson(stored));
}

// The keys of a JSON object in the order they stand on the wire.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (const auto &[key, value] : object.items())
        keys.append(fromStd(key));
    return keys;
}

// For requests that must carry JSON: parsing an empty body throws.
Json bodyOf(const RecordedRequest &request)
{
    return Json::parse(request.body.toStdString());
}

// A message of the other user in the group, pinned, with the user's own 👍.
ChatMessage groupMessage()
{
    // The pin and the own 👍 give "unpin" and "take back reaction" something to undo. A test that
    // needs the opposite start clears or replaces the field first.
    return ChatMessage::fromJson(Json::parse(
        R"({"id":"m1","chatId":"g1","senderId":"u2","text":"привет","createdAt":"2024-05-01T09:30:00Z",)"
        R"("pinnedAt":"2024-05-01T09:31:00Z","reactions":[{"emoji":"👍","count":1,"mine":true}]})"));
}

} // namespace

// The AppState under test belongs to anna (u1); boris (u2) is a second device on the same server,
// used to prove that another member can open what anna sealed. The server is declared first
// because the registry and both devices are built on it, and so it is destroyed last.
class TestOutgoing : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptServer> server;
    std::unique_ptr<KeyRegistry> registry;
    std::unique_ptr<Device> anna;
    std::unique_ptr<Device> boris;

    // Looks the state up on each call instead of keeping a reference, because serverOutage
    // replaces anna's AppState in the middle of the test.
    AppState &state() { return *anna->state; }

    // Turns a whole timeline into bytes, so that one comparison before and after an operation
    // covers every field toJson writes. An unknown chat gives an empty array.
    QByteArray timelineDump(const QString &chatId) const
    {
        Json list = Json::array();
        for (const ChatMessage &m : anna->state->messages().value(chatId))
            list.push_back(m.toJson());
        return dumpJson(list);
    }

    // A text of this user in the group, sealed with the group's key as the server keeps it.
    ChatMessage sealedOwnMessage(const QString &text, const QString &clientId)
    {
        Json stored = Json::parse(R"({"id":"m1","chatId":"g1","senderId":"u1","createdAt":"2024-05-01T09:30:00Z"})");
        stored["clientId"] = toStd(clientId);
        stored["text"] = toStd(text); // the opened text, as the timeline holds it
        // The sealed form is made for this chat, sender and client id, and openedByBoris has to
        // pass the same three to open it.
        const auto sealed = await(anna->e2ee().encryptText(QStringLiteral("g1"), QStringLiteral("u1"), clientId, text, anna->request()));
        // When no sealed form comes back the message stays in clear, so callers check that
        // encryption is set before relying on it.
        if (sealed)
            stored["encryption"] = sealed->toJson();
        return ChatMessage::fromJson(stored);
    }

    // The sender is fixed to u1, since boris opens what anna wrote. A text that can't be opened
    // comes back empty and so fails against the expected one. Both devices need their keys from
    // withKeys() first.
    QString openedByBoris(const QString &chatId, const QString &clientId, const Json &encryption)
    {
        return await(boris->e2ee().decryptText(chatId, QStringLiteral("u1"), clientId, E2eePayload::fromJson(encryption),
                                               boris->request()))
            .value_or(QString());
    }

    // Maps the operation names of failedOperationChangesNothing_data to calls on the state. A new
    // row there needs a branch here, because an unknown name ends up as a forward.
    QCoro::Task<void> perform(const QString &operation, const ChatMessage &message)
    {
        // The prefix covers both "edit" and "edit sealed"; those rows differ in the message they
        // pass, not in the call.
        if (operation.startsWith(u"edit"))
            return state().editMessage(message, QStringLiteral("новый"));
        if (operation == u"delete for everyone" || operation == u"delete for me")
            return state().deleteMessage(message, operation == u"delete for everyone");
        if (operation == u"pin" || operation == u"unpin")
            return state().setMessagePinned(message, operation == u"pin");
        // groupMessage() has no 🔥, so toggling it adds a reaction, while its 👍 is the user's own,
        // so toggling that takes one back.
        if (operation == u"add reaction")
            return state().toggleReaction(message, QStringLiteral("🔥"));
        if (operation == u"take back reaction")
            return state().toggleReaction(message, QStringLiteral("👍"));
        if (operation == u"bot button")
            return state().sendBotCallback(message, QStringLiteral("vote:1"));
        return state().forwardMessage(message, {QStringLiteral("d1")});
    }


    // Sealed chats: the direct chat d1 and the group g1 both have keys.
    void withKeys()
    {
        // Both devices are initialized and both of their sessions are listed for each chat, so
        // that boris can open what anna seals. A test that doesn't call this sends its texts in
        // clear.
        anna->initialize();
        boris->initialize();
        registry->serve(QStringLiteral("d1")).listedSessions = {QStringLiteral("s-A1"), QStringLiteral("s-B1")};
        registry->serve(QStringLiteral("g1")).listedSessions = {QStringLiteral("s-A1"), QStringLiteral("s-B1")};
    }

private Q_SLOTS:
    // Order matters: the registry and the devices need the running server, and the chat lists are
    // loaded after the sign-in. These steps already make requests, so tests compare request counts
    // with a number taken after init().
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
        // The two calls fill the active and the archived list separately, and both go through the
        // handler above.
        await(state().loadChats(false));
        await(state().loadChats(true));
    }

    void blankTextSendsNothing()
    {
        // Whitespace alone counts as no text. The test checks both sides: no request goes out and
        // no local copy is left in the timeline.
        const int before = server->requests().size();
        await(state().sendText(QStringLiteral("g1"), QStringLiteral("  \n ")));
        QCOMPARE(server->requests().size(), before);
        QVERIFY(state().messages().value(QStringLiteral("g1")).isEmpty());
    }

    void localCopyFirstThenServerCopyInClear()
    {
        QString seenWhilePending;
        // The handler runs while the send is waiting for its answer, so the timeline it sees is
        // the one a user would see during the send.
        server->on("POST", "/api/v1/chats/g1/messages", [&](const RecordedRequest &r) {
            const auto timeline = state().messages().value(QStringLiteral("g1"));
            // last() must not be called on an empty list. If no local copy is there yet, the
            // string stays empty and the comparison below fails instead.
            if (!timeline.isEmpty())
                seenWhilePending = timeline.last().id + QLatin1Char('|') + deliveryStateName(timeline.last().delivery);
            return echo(r);
        });
        await(state().sendText(QStringLiteral("g1"), QStringLiteral("  привет  "), QStringLiteral("m0")));
        const Json body = Json::parse(server->requestsTo("POST", "/api/v1/chats/g1/messages").first().body.toStdString());
        const QString clientId = fromStd(body["clientId"].get<std::string>());
        // Until the server answers, the message goes by "local:" plus its client id.
        QCOMPARE(seenWhilePending, QStringLiteral("local:") + clientId + QStringLiteral("|sending"));
        // The client id is made during the send, so it is read from the body and put into the
        // expected text. The rest is fixed: the text is trimmed, the reply link is present, and
        // there is no encryption because the chat has no key.
        const QByteArray expected = QByteArray(R"({"clientId":")") + clientId.toUtf8()
            + QByteArray(R"(","type":"text","text":"привет","replyToId":"m0"})");
        QCOMPARE(dumpJson(body), expected);
        const auto timeline = state().messages().value(QStringLiteral("g1"));
        // One entry: the server's copy took the place of the local one instead of being added
        // beside it.
        QCOMPARE(timeline.size(), 1);
        QCOMPARE(timeline.first().id, QStringLiteral("srv-") + clientId);
        QCOMPARE(timeline.first().delivery, DeliveryState::Sent);
    }

    void failedSendThenRetryInPlace()
    {
        // One refusal, used up by the first send; the retry below gets its answer from echo.
        server->enqueue("POST", "/api/v1/chats/g1/messages", ScriptedResponse::json(500, R"({"message":"Сбой."})"));
        QCOMPARE(failureOf(state().sendText(QStringLiteral("g1"), QStringLiteral("раз"))), QStringLiteral("Сбой."));
        // The server's text is both thrown to the caller and kept in lastErrorText().
        QCOMPARE(state().lastErrorText(), QStringLiteral("Сбой."));
        const ChatMessage failed = state().messages().value(QStringLiteral("g1")).first();
        QCOMPARE(failed.delivery, DeliveryState::Failed);

        server->on("POST", "/api/v1/chats/g1/messages", echo);
        await(state().retryMessage(failed));
        const auto timeline = state().messages().value(QStringLiteral("g1"));
        QCOMPARE(timeline.size(), 1);
        // The retry goes out under the client id of the failed copy, so the answer lands on that
        // entry. With a new id the timeline would hold two messages instead of one.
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
        // Created in every row, even when it isn't handed to the state, so that the number of
        // packets can be checked the same way at the end.
        auto relay = std::make_shared<AcceptingRelay>();
        if (withRelay) {
            // The relay is passed in through PlatformServices at construction, so the state has to
            // be rebuilt to get one. The device's secure store is reused.
            anna->state = std::make_unique<AppState>(AppConfig{server->apiBase()},
                                                     PlatformServices{anna->store, std::make_shared<MemoryPreferences>(), relay});
            Json tokens = Json::object();
            tokens["accessToken"] = "A1";
            tokens["refreshToken"] = "refresh";
            // The new AppState must be given tokens and signed in again, and it needs its own chat
            // list, where d1 names its peer u2.
            await(anna->state->tokens(tokens));
            anna->signIn(*server);
            await(state().loadChats(false));
            // Makes the relay count as started for the rows with withRelay; handing it over is a
            // separate step.
            await(state().kilm().setEnabled());
        }
        // Comes after the swap, so the keys are set up with the state that sends.
        withKeys();
        // The connection breaks without any HTTP answer. That differs from the 500 in
        // failedSendThenRetryInPlace, where the server did reply and the message is simply failed.
        server->on("POST", "/api/v1/chats/" + chatId.toUtf8() + "/messages",
                   [](const RecordedRequest &) { return ScriptedResponse::dropSocket(); });
        const QString failure = failureOf(state().sendText(chatId, QStringLiteral("секрет")));
        // An empty failure text means that the call ended without an exception, so the hand-off to
        // the relay must look like a success to the caller.
        QCOMPARE(failure.isEmpty(), sent);
        const ChatMessage local = state().messages().value(chatId).first();
        QCOMPARE(local.delivery, sent ? DeliveryState::Sent : DeliveryState::Failed);
        // Exactly one packet for the direct chat with a relay. The group row expects none although
        // its relay is running.
        QCOMPARE(relay->sent.size(), sent ? 1 : 0);
        if (sent) {
            QVERIFY(state().lastErrorText().isEmpty());
            const Json packet = Json::parse(relay->sent.first().toStdString());
            QCOMPARE(packet["payload"]["recipientId"].get<std::string>(), std::string("u2"));
            // The packet follows the rule for sealed messages: its text field is empty, and the
            // plain text must not occur anywhere in the whole packet.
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
        // A sealed message travels with an empty text and its content in encryption, while the
        // timeline shows the opened text.
        QCOMPARE(sealed["text"].get<std::string>(), std::string(""));
        QVERIFY(sealed.contains("encryption"));
        QCOMPARE(state().messages().value(QStringLiteral("g1")).last().text, QStringLiteral("тайна")); // opened again

        MessageAttachment attachment;
        attachment.url = QStringLiteral("https://127.0.0.1/files/f");
        attachment.name = QStringLiteral("a.pdf");
        attachment.mimeType = QStringLiteral("application/pdf");
        attachment.size = 10;
        // The chat still has its key here, so the missing encryption below comes from the message
        // having no text, not from a missing key.
        await(state().sendAttachment(QStringLiteral("g1"), attachment, QStringLiteral("file")));
        const Json withFile = Json::parse(server->requestsTo("POST", "/api/v1/chats/g1/messages").last().body.toStdString());
        QCOMPARE(withFile["text"].get<std::string>(), std::string(""));
        QVERIFY(!withFile.contains("encryption")); // attachment-only messages are not sealed here
        // The attachment in the body must equal what toWireJson() gives for the one passed in.
        QVERIFY(withFile["attachment"] == attachment.toWireJson());
    }

    void forwardReactAndMarkRead()
    {
        // This emoji is two code points, a thumb and a skin tone, so its path segment below has
        // eight escaped bytes. Cutting it to the first code point would name a different reaction.
        ChatMessage message = ChatMessage::fromJson(Json::parse(
            R"({"id":"m1","chatId":"g1","senderId":"u2","text":"hi","createdAt":"2024-05-01T09:30:00Z","reactions":[{"emoji":"👍🏽","count":1,"mine":true}]})"));
        server->enqueue("POST", "/api/v1/messages/m1/forward", ScriptedResponse::empty(204));
        // A message in clear is forwarded with one request that lists all the targets, whereas a
        // sealed one is sent anew to each chat.
        await(state().forwardMessage(message, {QStringLiteral("d1"), QStringLiteral("g1"), QStringLiteral("a1")}));
        const Json forward = Json::parse(server->requestsTo("POST", "/api/v1/messages/m1/forward").first().body.toStdString());
        QCOMPARE(forward["targets"].size(), size_t(3));
        QSet<std::string> clientIds;
        for (const Json &t : forward["targets"])
            clientIds.insert(t["clientId"].get<std::string>());
        // A set drops duplicates, so three entries mean that each target got a client id of its
        // own.
        QCOMPARE(clientIds.size(), 3);
        // The targets keep the order of the call, and an archived chat is accepted among them.
        QCOMPARE(forward["targets"][2]["chatId"].get<std::string>(), std::string("a1"));

        // The reaction is the user's own, so toggling it is a DELETE with the emoji in the path.
        server->enqueue("DELETE", "/api/v1/messages/m1/reactions/%F0%9F%91%8D%F0%9F%8F%BD", ScriptedResponse::json(200, "[]"));
        await(state().toggleReaction(message, QStringLiteral("👍🏽")));
        QCOMPARE(server->requests().last().method, QByteArray("DELETE"));

        server->on("POST", "/api/v1/chats/a1/read", [](const RecordedRequest &) { return ScriptedResponse::empty(204); });
        server->on("POST", "/api/v1/chats/g1/read", [](const RecordedRequest &) { return ScriptedResponse::empty(204); });
        await(state().markRead(QStringLiteral("a1")));
        // Without a message id the body is an empty object, not an empty body.
        QCOMPARE(server->requests().last().body, QByteArray("{}"));
        // Marking an archived chat read leaves its local count at 5, while the active g1 below
        // goes from 2 to 0.
        QCOMPARE(state().archivedChats().first().unreadCount, 5);
        await(state().markRead(QStringLiteral("g1"), QStringLiteral("m1")));
        QCOMPARE(server->requests().last().body, QByteArray(R"({"messageId":"m1"})"));
        QCOMPARE(state().findChat(QStringLiteral("g1"))->unreadCount, 0);
    }

    // The new text is trimmed; a sealed message is sealed anew with its own sender and client
    // id, while the local copy keeps the sealed form it had.
    void editMessage_data()
    {
        // One row for each form of the message; the test body picks the message and the expected
        // request by this flag.
        QTest::addColumn<bool>("sealed");
        QTest::newRow("in clear") << false;
        QTest::newRow("sealed") << true;
    }
    void editMessage()
    {
        QFETCH(bool, sealed);
        ChatMessage original = groupMessage();
        if (sealed) {
            withKeys();
            original = sealedOwnMessage(QStringLiteral("старый"), QStringLiteral("c-1"));
        }
        // Guards the setup: if sealing had given nothing, the sealed row would quietly test the
        // clear path.
        QCOMPARE(original.encryption.has_value(), sealed);
        // Puts the message into the timeline first, so the edit has a local copy to change.
        state()._upsertMessage(original);
        // The answer holds no message, so the new text and the edit time seen below must be set by
        // the client.
        server->enqueue("PATCH", "/api/v1/messages/m1", ScriptedResponse::json(200, "{}"));
        // The edit time has no fixed value; it is checked to lie between this moment and the one
        // after the call.
        const Timestamp before = Timestamp::now();
        QCOMPARE(failureOf(state().editMessage(original, QStringLiteral("  новый текст \n"))), QString());

        const auto patches = server->requestsTo("PATCH", "/api/v1/messages/m1");
        QCOMPARE(patches.size(), 1);
        if (sealed) {
            const Json body = bodyOf(patches.first());
            QCOMPARE(keysOf(body), (QStringList{"text", "encryption"}));
            QCOMPARE(body["text"].get<std::string>(), std::string());
            // The text has changed, so sending the old sealed form again would be wrong.
            QVERIFY(body["encryption"] != original.encryption->toJson());
            // Opened with c-1, the client id the message was first sealed with. An edit sealed
            // under a fresh id could not be opened this way.
            QCOMPARE(openedByBoris(QStringLiteral("g1"), QStringLiteral("c-1"), body["encryption"]), QStringLiteral("новый текст"));
        } else {
            QCOMPARE(patches.first().body, QByteArray(R"({"text":"новый текст"})"));
        }
        const ChatMessage edited = state().messages().value(QStringLiteral("g1")).first();
        QCOMPARE(edited.text, QStringLiteral("новый текст"));
        QVERIFY(edited.editedAt.has_value());
        QVERIFY(*edited.editedAt >= before && *edited.editedAt <= Timestamp::now());
        // Holds in both rows: the clear message has no sealed form before or after, and the sealed
        // one keeps its first form.
        QVERIFY(edited.encryption == original.encryption);
    }

    // The scope travels in the query string, so the full path is a column and the request has no
    // body.
    void deleteMessageScope_data()
    {
        QTest::addColumn<bool>("forEveryone");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("for everyone") << true << QByteArray("/api/v1/messages/m1?scope=everyone");
        QTest::newRow("for me") << false << QByteArray("/api/v1/messages/m1?scope=me");
    }
    void deleteMessageScope()
    {
        QFETCH(bool, forEveryone);
        QFETCH(QByteArray, path);
        const ChatMessage doomed = groupMessage();
        state()._upsertMessage(doomed);
        // A second message in the same chat shows that the deletion takes out m1 alone, not the
        // whole timeline.
        state()._upsertMessage(ChatMessage::fromJson(
            Json::parse(R"({"id":"m2","chatId":"g1","senderId":"u2","text":"ещё","createdAt":"2024-05-01T09:32:00Z"})")));
        // The saved cache must hold both messages before the deletion, otherwise m1 missing from
        // it later would prove nothing.
        await(state()._saveMessengerCache());
        // Reads the store anew on each call, so the same lambda shows the cache before and after
        // the deletion. A chat absent from the cache gives an empty list.
        const auto cachedIds = [this] {
            Json cache = Json::parse(anna->store->entries.value(QStringLiteral("messenger.cache.u1")).toStdString());
            QStringList ids;
            for (const Json &m : cache["messages"]["g1"])
                ids.append(fromStd(m["id"].get<std::string>()));
            return ids;
        };
        QCOMPARE(cachedIds(), (QStringList{"m1", "m2"}));

        server->enqueue("DELETE", path, ScriptedResponse::empty(204));
        // Attached after the setup, so signals from the two inserts above are not counted.
        QSignalSpy changed(&state(), &AppState::changed);
        QCOMPARE(failureOf(state().deleteMessage(doomed, forEveryone)), QString());
        const auto deletes = server->requestsTo("DELETE", path);
        QCOMPARE(deletes.size(), 1);
        QVERIFY(deletes.first().body.isEmpty());
        QCOMPARE(state().messages().value(QStringLiteral("g1")).size(), 1);
        QCOMPARE(state().messages().value(QStringLiteral("g1")).first().id, QStringLiteral("m2"));
        QCOMPARE(cachedIds(), QStringList{"m2"}); // saved before the operation ended
        // At least one signal is required; how many are sent along the way is left open.
        QVERIFY(changed.count() >= 1);
    }

    // Pinning and unpinning share one path and differ in the HTTP method.
    void setMessagePinned_data()
    {
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("pin") << true << QByteArray("POST");
        QTest::newRow("unpin") << false << QByteArray("DELETE");
    }
    void setMessagePinned()
    {
        QFETCH(bool, pinned);
        QFETCH(QByteArray, method);
        ChatMessage original = groupMessage();
        // groupMessage() comes pinned, so the pin row has to clear it first; otherwise the check
        // would pass without any change.
        if (pinned)
            original.pinnedAt.reset();
        state()._upsertMessage(original);
        server->enqueue(method, "/api/v1/messages/m1/pin", ScriptedResponse::empty(204));
        const Timestamp before = Timestamp::now();
        QCOMPARE(failureOf(state().setMessagePinned(original, pinned)), QString());
        const auto requests = server->requestsTo(method, "/api/v1/messages/m1/pin");
        QCOMPARE(requests.size(), 1);
        QVERIFY(requests.first().body.isEmpty());
        const ChatMessage after = state().messages().value(QStringLiteral("g1")).first();
        // The 204 carries no data, so the pin time is set or cleared by the client itself.
        QCOMPARE(after.pinnedAt.has_value(), pinned);
        if (pinned)
            QVERIFY(*after.pinnedAt >= before && *after.pinnedAt <= Timestamp::now());
        QCOMPARE(after.text, original.text);
    }

    // The answer is the new summary; only the toggled emoji's `mine` is set here, to the
    // opposite of what the user had. The others keep the server's values.
    void toggleReactionSetsMine_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("after");
        // The answer gives 🔥 as not the user's, yet the result has it as theirs. The 👍 goes from
        // false to true because the server's value is taken for it.
        QTest::newRow("add") << QByteArray(R"([{"emoji":"👍","count":1,"mine":false}])") << "🔥" << QByteArray("POST")
                             << QByteArray("/api/v1/messages/m1/reactions") << QByteArray(R"({"emoji":"🔥"})")
                             << QByteArray(R"([{"emoji":"👍","count":2,"mine":true},{"emoji":"🔥","count":1,"mine":false}])")
                             << QByteArray(R"([{"emoji":"👍","count":2,"mine":true},{"emoji":"🔥","count":1,"mine":true}])");
        // The emoji is already there but not from this user, so the toggle is still a POST. The
        // answer leaves out mine, and the client sets it to true.
        QTest::newRow("join another user's") << QByteArray(R"([{"emoji":"🔥","count":1,"mine":false}])") << "🔥" << QByteArray("POST")
                                             << QByteArray("/api/v1/messages/m1/reactions") << QByteArray(R"({"emoji":"🔥"})")
                                             << QByteArray(R"([{"emoji":"🔥","count":2}])")
                                             << QByteArray(R"([{"emoji":"🔥","count":2,"mine":true}])");
        // The answer still calls 🔥 the user's, but the result is false, the opposite of before.
        // The 👍 was the user's before and has no mine in the answer, so it ends up false: the old
        // local value is not carried over.
        QTest::newRow("take back") << QByteArray(R"([{"emoji":"🔥","count":2,"mine":true},{"emoji":"👍","count":1,"mine":true}])")
                                   << "🔥" << QByteArray("DELETE") << QByteArray("/api/v1/messages/m1/reactions/%F0%9F%94%A5")
                                   << QByteArray() << QByteArray(R"([{"emoji":"🔥","count":1,"mine":true},{"emoji":"👍","count":1}])")
                                   << QByteArray(R"([{"emoji":"🔥","count":1,"mine":false},{"emoji":"👍","count":1,"mine":false}])");
    }
    void toggleReactionSetsMine()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, emoji);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, after);
        ChatMessage original = groupMessage();
        original.reactions = readRecordList<MessageReaction>(Json::parse(before.toStdString()), "реакции");
        state()._upsertMessage(original);
        server->enqueue(method, path, ScriptedResponse::json(200, answer));
        QCOMPARE(failureOf(state().toggleReaction(original, emoji)), QString());
        const auto requests = server->requestsTo(method, path);
        QCOMPARE(requests.size(), 1);
        // In the "take back" row the expected body is empty, since the emoji is in the path.
        QCOMPARE(requests.first().body, body);
        // The comparison is by bytes, so the after column must list emoji, count and mine in this
        // order and without spaces.
        QCOMPARE(dumpJson(writeRecordList(state().messages().value(QStringLiteral("g1")).first().reactions)), after);
    }

    void sendBotCallbackPostsTheButtonData()
    {
        const ChatMessage original = ChatMessage::fromJson(Json::parse(
            R"({"id":"m1","chatId":"g1","senderId":"bot","text":"Голосуем?","createdAt":"2024-05-01T09:30:00Z",)"
            R"("replyMarkup":{"inlineKeyboard":[[{"text":"Да","callbackData":"vote:1"}]]}})"));
        state()._upsertMessage(original);
        // Taken before the press: the button's answer must not alter the timeline.
        const QByteArray before = timelineDump(QStringLiteral("g1"));
        const int sent = server->requests().size();
        server->enqueue("POST", "/api/v1/messages/m1/callback", ScriptedResponse::json(200, R"({"ok":true})"));
        QCOMPARE(failureOf(state().sendBotCallback(original, QStringLiteral("vote:1"))), QString());
        // One request exactly, which is also what makes last() below the callback and not
        // something else.
        QCOMPARE(server->requests().size(), sent + 1);
        QCOMPARE(server->requests().last().method, QByteArray("POST"));
        QCOMPARE(server->requests().last().path, QByteArray("/api/v1/messages/m1/callback"));
        QCOMPARE(server->requests().last().body, QByteArray(R"({"data":"vote:1"})"));
        QCOMPARE(timelineDump(QStringLiteral("g1")), before);
    }

    // A sealed text is not forwarded by the server: it goes to each target as a new text of
    // its own, sealed with that chat's key, without the reply link. A failure stops the loop.
    void forwardingASealedTextSendsItAnew()
    {
        withKeys();
        server->on("POST", "/api/v1/chats/d1/messages", echo);
        server->on("POST", "/api/v1/chats/g1/messages", echo);
        // The spaces around the text show that the new messages are trimmed like any other sent
        // text: both targets receive "тайна".
        ChatMessage original = sealedOwnMessage(QStringLiteral(" тайна "), QStringLiteral("c-1"));
        QVERIFY(original.encryption);
        // A reply link that must get lost on the way: the key list checked below has no replyToId.
        original.replyToId = QStringLiteral("m0");
        const int sent = server->requests().size();
        QCOMPARE(failureOf(state().forwardMessage(original, {QStringLiteral("d1"), QStringLiteral("g1")})), QString());

        QVERIFY(server->requestsTo("POST", "/api/v1/messages/m1/forward").isEmpty());
        // Collects the posts to both chats in the order they were made, starting after the setup
        // and skipping requests of other kinds that the sealing may need.
        QList<RecordedRequest> posts;
        for (const RecordedRequest &r : server->requests().mid(sent))
            if (r.method == "POST" && r.path.endsWith("/messages"))
                posts.append(r);
        QCOMPARE(posts.size(), 2);
        QCOMPARE(posts[0].path, QByteArray("/api/v1/chats/d1/messages"));
        QCOMPARE(posts[1].path, QByteArray("/api/v1/chats/g1/messages"));
        QSet<QString> clientIds;
        for (int i = 0; i < 2; ++i) {
            const Json body = bodyOf(posts[i]);
            QCOMPARE(keysOf(body), (QStringList{"clientId", "type", "text", "encryption"}));
            QCOMPARE(body["type"].get<std::string>(), std::string("text"));
            QCOMPARE(body["text"].get<std::string>(), std::string());
            const QString clientId = fromStd(body["clientId"].get<std::string>());
            clientIds.insert(clientId);
            // Each copy opens with its own chat and client id, which shows that it was sealed
            // separately for that chat.
            QCOMPARE(openedByBoris(i == 0 ? QStringLiteral("d1") : QStringLiteral("g1"), clientId, body["encryption"]),
                     QStringLiteral("тайна"));
        }
        QCOMPARE(clientIds.size(), 2);
        // The new messages must not reuse the client id of the original either.
        QVERIFY(!clientIds.contains(QStringLiteral("c-1")));
        QCOMPARE(state().messages().value(QStringLiteral("d1")).last().text, QStringLiteral("тайна"));

        // A queued answer is used ahead of the echo handler registered for the same path, so this
        // one post is refused.
        server->enqueue("POST", "/api/v1/chats/g1/messages", ScriptedResponse::json(500, R"({"message":"Сбой."})"));
        const int afterFirst = server->requestsTo("POST", "/api/v1/chats/d1/messages").size();
        // The failing chat now comes first. Had the loop gone on after the error, d1 would have
        // received one more post.
        QCOMPARE(failureOf(state().forwardMessage(original, {QStringLiteral("g1"), QStringLiteral("d1")})), QStringLiteral("Сбой."));
        QCOMPARE(server->requestsTo("POST", "/api/v1/chats/d1/messages").size(), afterFirst);
    }

    // A refused operation raises the server's text (or the sealing error) and leaves the
    // timeline exactly as it was.
    void failedOperationChangesNothing_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path"); // empty: nothing may reach the server
        QTest::addColumn<QString>("failure");
        const QString refused = QStringLiteral("Действие недоступно.");
        QTest::newRow("edit") << "edit" << QByteArray("PATCH") << QByteArray("/api/v1/messages/m1") << refused;
        // The error arises on the client before any message request, so method and path stay empty
        // and the text is the client's own rather than the server's refusal.
        QTest::newRow("edit sealed, chat without key") << "edit sealed" << QByteArray() << QByteArray()
                                                       << QStringLiteral("Не удалось получить ключ шифрования чата.");
        QTest::newRow("delete for everyone") << "delete for everyone" << QByteArray("DELETE")
                                             << QByteArray("/api/v1/messages/m1?scope=everyone") << refused;
        QTest::newRow("delete for me") << "delete for me" << QByteArray("DELETE") << QByteArray("/api/v1/messages/m1?scope=me") << refused;
        QTest::newRow("pin") << "pin" << QByteArray("POST") << QByteArray("/api/v1/messages/m1/pin") << refused;
        QTest::newRow("unpin") << "unpin" << QByteArray("DELETE") << QByteArray("/api/v1/messages/m1/pin") << refused;
        QTest::newRow("add reaction") << "add reaction" << QByteArray("POST") << QByteArray("/api/v1/messages/m1/reactions") << refused;
        // The path ends in the four escaped bytes of 👍, the reaction that groupMessage() has as
        // the user's own.
        QTest::newRow("take back reaction") << "take back reaction" << QByteArray("DELETE")
                                            << QByteArray("/api/v1/messages/m1/reactions/%F0%9F%91%8D") << refused;
        QTest::newRow("bot button") << "bot button" << QByteArray("POST") << QByteArray("/api/v1/messages/m1/callback") << refused;
        QTest::newRow("forward") << "forward" << QByteArray("POST") << QByteArray("/api/v1/messages/m1/forward") << refused;
    }
    void failedOperationChangesNothing()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QString, failure);
        ChatMessage original = groupMessage();
        if (operation == u"edit sealed") {
            anna->initialize();
            // The chat gives this device no key, so the edit can't be sealed. withKeys() is left
            // out because it would provide one.
            registry->serve(QStringLiteral("g1")).eligible = false;
            // Its presence is what matters: it marks the message as sealed and so sends the edit
            // down the path that needs a key.
            original.encryption = MessageEncryption::fromJson(
                Json::parse(R"({"keyVersion":1,"nonce":"AAAAAAAAAAAAAAAA","ciphertext":"AAAA","mac":"AAAAAAAAAAAAAAAAAAAAAA=="})"));
        } else {
            server->enqueue(method, path, ScriptedResponse::json(403, R"({"message":"Действие недоступно."})"));
        }
        // The message must be in the timeline before the dump, or "unchanged" would compare two
        // empty lists.
        state()._upsertMessage(original);
        const QByteArray before = timelineDump(QStringLiteral("g1"));
        const int sent = server->requests().size();
        QCOMPARE(failureOf(perform(operation, original)), failure);
        const QList<RecordedRequest> made = server->requests().mid(sent);
        if (path.isEmpty()) {
            // Requests about keys may still be made here, so the check is limited to message
            // paths: in particular, the text must not go out in clear as a fallback.
            for (const RecordedRequest &r : made)
                QVERIFY2(!r.path.startsWith("/api/v1/messages/"), r.path.constData());
        } else {
            // A refusal is final: one request with the expected method and path, and no second
            // try.
            QCOMPARE(made.size(), 1);
            QCOMPARE(made.first().method, method);
            QCOMPARE(made.first().path, path);
        }
        // Compares the whole timeline, so a change made ahead of the answer and not taken back
        // would be caught.
        QCOMPARE(timelineDump(QStringLiteral("g1")), before);
    }
};

QTEST_GUILESS_MAIN(TestOutgoing)
#include "test_outgoing.moc"
