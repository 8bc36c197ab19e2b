// Chats, messages and their realtime events between two signed-in users; groups and rights;
// chat keys and eligibility for sealing.

#include "devserver_harness.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace kestalunid::testing;

namespace {
// Checks what two or three signed-in users see of each other's actions in direct and group chats.
// One user acts over HTTP, and the test then looks at the reply, at the event on another user's
// realtime connection, or at what that user can fetch. init() signs in Anna and Boris on a new
// server for each test, and most steps rest on the chat or message made just before. The helpers
// at the top build key and cipher fields from repeated letters, because the server is tested on
// their shape and on storing them, not on real encryption.
Json base64(int bytes, char fill)
{
    return QByteArray(bytes, fill).toBase64().toStdString();
}
// The nonce of 12 bytes and the mac of 16 are the usual AES-GCM sizes. As nothing here is random,
// two calls with the same version give equal JSON, and the stored message can be compared with a
// fresh sealed(2).
Json sealed(int keyVersion)
{
    return object({{"version", 1}, {"algorithm", "aes-256-gcm"}, {"keyVersion", keyVersion}, {"nonce", base64(12, 'n')},
                   {"ciphertext", base64(20, 'c')}, {"mac", base64(16, 'm')}});
}
// Carries a chat key to one session. The recipient is the one field that varies, so a test can
// write out the expected envelope by hand.
Json envelopeFor(const QString &sessionId)
{
    return object({{"recipientSessionId", sessionId.toStdString()}, {"ephemeralPublicKey", base64(32, 'e')}, {"nonce", base64(12, 'n')},
                   {"ciphertext", base64(32, 'k')}, {"mac", base64(16, 'm')}});
}
} // namespace

// Tests read as a talk between Anna, who opens the direct chat, and Boris, who mostly receives.
// Realtime connections are local to a test and close before cleanup() drops the server.
class TestDevServerChats : public QObject {
    Q_OBJECT
    std::unique_ptr<DevServerHarness> harness;
    // Filled again by init() for each test; the tokens belong to the harness created there.
    SignedIn anna;
    SignedIn boris;

    QString directChat()
    {
        const Reply chat = harness->call("POST", "/chats/direct", object({{"userId", boris.userId.toStdString()}}), anna.accessToken);
        return text(chat.body, "id");
    }
    // The client id marks a message as the sender's own attempt. Sending the same id twice yields
    // the same message, so tests use a new id for each message they want stored.
    Reply post(const QString &chatId, const QString &clientId, const QString &body, const SignedIn &who)
    {
        return harness->call("POST", "/chats/" + chatId + "/messages",
                             object({{"clientId", clientId.toStdString()}, {"type", "text"}, {"text", body.toStdString()}}), who.accessToken);
    }

private Q_SLOTS:
    void init()
    {
        harness = std::make_unique<DevServerHarness>();
        QVERIFY(harness->start());
        // These user names return later as the chat title, the sender's name and a search hit.
        anna = harness->signIn(QStringLiteral("anna@example.ru"), QStringLiteral("anna"));
        boris = harness->signIn(QStringLiteral("boris@example.ru"), QStringLiteral("boris"));
        // Stops the test here if a sign-in failed, before later calls fail for a less clear
        // reason.
        QVERIFY(!anna.accessToken.isEmpty() && !boris.accessToken.isEmpty());
    }
    void cleanup() { harness.reset(); }

    void directChatDeliversMessagesTypingAndPresence()
    {
        // Boris listens before the chat is opened, so that its creation reaches him as an event.
        auto borisLive = harness->connectRealtime(boris.accessToken);
        QVERIFY(borisLive);
        const QString chatId = directChat();
        QVERIFY(borisLive->waitForType("chat.changed").is_object());
        // Anna connects after Boris is already listening, which is what makes her coming online
        // visible to him as a presence event.
        auto annaLive = harness->connectRealtime(anna.accessToken);
        QVERIFY(annaLive);
        const Json online = borisLive->waitForType("presence");
        QCOMPARE(text(online, "userId"), anna.userId);
        QVERIFY(online["online"].get<bool>());

        const Reply sent = post(chatId, "c-1", "Привет, Борис", anna);
        QCOMPARE(sent.status, 200);
        const Json created = borisLive->waitForType("message.created");
        QCOMPARE(text(created["message"], "id"), text(sent.body, "id"));
        QCOMPARE(text(created["message"], "text"), QStringLiteral("Привет, Борис"));
        QCOMPARE(text(created["message"]["sender"], "username"), QStringLiteral("anna"));

        // The same client id again is the same message, announced once.
        const Reply repeated = post(chatId, "c-1", "Привет, Борис", anna);
        QCOMPARE(text(repeated.body, "id"), text(sent.body, "id"));

        const Reply chats = harness->call("GET", "/chats?archived=false&limit=100", nullptr, boris.accessToken);
        QCOMPARE(chats.body.size(), size_t(1));
        // One unread message although two posts were made, since the repeated client id added
        // nothing.
        QCOMPARE(chats.body[0]["unreadCount"].get<int>(), 1);
        // A direct chat takes its title from the other member, so Boris sees "anna".
        QCOMPARE(text(chats.body[0], "title"), QStringLiteral("anna"));
        QCOMPARE(text(chats.body[0]["peer"], "id"), anna.userId);
        QVERIFY(chats.body[0]["peer"]["online"].get<bool>());

        // Typing goes over the realtime connection, not through an HTTP call, and nothing about it
        // is fetched later.
        annaLive->send(object({{"type", "typing"}, {"chatId", chatId.toStdString()}, {"active", true}}));
        const Json typing = borisLive->waitForType("typing");
        QCOMPARE(text(typing, "userId"), anna.userId);
        QVERIFY(typing["active"].get<bool>());

        const Reply read = harness->call("POST", "/chats/" + chatId + "/read", object({{"messageId", sent.body["id"]}}), boris.accessToken);
        QCOMPARE(read.status, 200);
        const Json readEvent = annaLive->waitForType("chat.read");
        QCOMPARE(text(readEvent, "userId"), boris.userId);
        // The read mark is the creation time of the message that was read, not the moment of the
        // call.
        QCOMPARE(text(readEvent, "readAt"), text(sent.body, "createdAt"));
        const Reply page = harness->call("GET", "/chats/" + chatId + "/messages?limit=50", nullptr, anna.accessToken);
        // Anna's own message lists Boris alone as reader; the sender is not counted.
        QVERIFY(page.body["items"][0]["readBy"] == Json::array({boris.userId.toStdString()}));
        QCOMPARE(harness->call("GET", "/chats?archived=false&limit=100", nullptr, boris.accessToken).body[0]["unreadCount"].get<int>(), 0);

        // Closing the connection is what takes Anna offline; she stays signed in.
        annaLive.reset();
        // Online and offline frames share the type "presence", so the test has to look at the flag
        // as well. The type is compared first because other frames may have no "online" field to
        // read.
        const Json offline = borisLive->waitFor([&](const Json &f) { return f.value("type", "") == "presence" && !f["online"].get<bool>(); });
        QVERIFY(offline["lastSeenAt"].is_string());
    }

    void editsReactionsPinsAndDeletesReachBothSides()
    {
        const QString chatId = directChat();
        auto borisLive = harness->connectRealtime(boris.accessToken);
        const Reply sent = post(chatId, "c-2", "Первый", anna);
        const QString id = text(sent.body, "id");

        // Boris is a member but not the author, so he gets 403 and the text stays as it was.
        QCOMPARE(harness->call("PATCH", "/messages/" + id, object({{"text", "Второй"}}), boris.accessToken).status, 403);
        QCOMPARE(harness->call("PATCH", "/messages/" + id, object({{"text", "Второй"}}), anna.accessToken).status, 200);
        const Json edited = borisLive->waitForType("message.edited");
        QCOMPARE(text(edited, "text"), QStringLiteral("Второй"));
        QVERIFY(edited["editedAt"].is_string());

        // The reply to a reaction is the new list as seen by the caller, hence mine is true for
        // Boris.
        const Reply reacted = harness->call("POST", "/messages/" + id + "/reactions", object({{"emoji", "👍"}}), boris.accessToken);
        QVERIFY(reacted.body == Json::array({object({{"emoji", "👍"}, {"count", 1}, {"mine", true}})}));
        const Json reactions = borisLive->waitForType("message.reactions");
        QCOMPARE(text(reactions, "changedBy"), boris.userId);
        QVERIFY(reactions["active"].get<bool>());
        // The same reaction fetched by Anna has mine set to false: the flag is worked out for each
        // viewer.
        const Reply annaView = harness->call("GET", "/chats/" + chatId + "/messages", nullptr, anna.accessToken);
        QCOMPARE(annaView.body["items"][0]["reactions"][0]["mine"].get<bool>(), false);
        // The emoji is part of the path here, so its UTF-8 bytes must be escaped: 👍 becomes
        // %F0%9F%91%8D.
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("👍")));
        const Reply removed = harness->call("DELETE", "/messages/" + id + "/reactions/" + encoded, nullptr, boris.accessToken);
        QVERIFY(removed.body == Json::array());

        // Unlike editing, pinning in a direct chat is open to the member who did not write the
        // message.
        QCOMPARE(harness->call("POST", "/messages/" + id + "/pin", nullptr, boris.accessToken).status, 200);
        QVERIFY(borisLive->waitForType("message.pinned")["pinned"].get<bool>());

        // Deleting for everyone is refused to Boris, who is not the author. The next call fails
        // even for the author, since an unknown scope is an error and is not replaced by a
        // default.
        QCOMPARE(harness->call("DELETE", "/messages/" + id + "?scope=everyone", nullptr, boris.accessToken).status, 403);
        QCOMPARE(harness->call("DELETE", "/messages/" + id + "?scope=sideways", nullptr, anna.accessToken).status, 400);
        QCOMPARE(harness->call("DELETE", "/messages/" + id + "?scope=everyone", nullptr, anna.accessToken).status, 200);
        QCOMPARE(text(borisLive->waitForType("message.deleted"), "messageId"), id);
        QCOMPARE(harness->call("GET", "/chats/" + chatId + "/messages", nullptr, boris.accessToken).body["items"].size(), size_t(0));
    }

    void deleteForMeHidesOnlyForMe()
    {
        const QString chatId = directChat();
        const QString id = text(post(chatId, "c-3", "Секрет", anna).body, "id");
        // Boris may hide a message he did not write, because this scope changes his own view and
        // leaves Anna's copy in place.
        QCOMPARE(harness->call("DELETE", "/messages/" + id + "?scope=me", nullptr, boris.accessToken).status, 200);
        QCOMPARE(harness->call("GET", "/chats/" + chatId + "/messages", nullptr, boris.accessToken).body["items"].size(), size_t(0));
        QCOMPARE(harness->call("GET", "/chats/" + chatId + "/messages", nullptr, anna.accessToken).body["items"].size(), size_t(1));
    }

    void pagesFollowTheCursor()
    {
        const QString chatId = directChat();
        // Even numbers come from Boris and odd ones from Anna. The number in the text gives the
        // sending order, and the distinct client ids keep the messages from being merged.
        for (int i = 0; i < 120; ++i)
            QCOMPARE(post(chatId, QStringLiteral("p-%1").arg(i), QStringLiteral("№%1").arg(i), i % 2 ? anna : boris).status, 200);
        QStringList seen;
        QString before;
        int pages = 0;
        for (;;) {
            // The first request has no cursor and gets the newest page. The cursor is a time, and
            // escaping keeps characters such as '+' or ':' intact in the query.
            const QString path = "/chats/" + chatId + "/messages?limit=50"
                + (before.isEmpty() ? QString() : "&before=" + QString::fromLatin1(QUrl::toPercentEncoding(before)));
            const Reply page = harness->call("GET", path, nullptr, anna.accessToken);
            QCOMPARE(page.status, 200);
            ++pages;
            QStringList texts;
            for (const Json &m : page.body["items"])
                texts.append(text(m, "text"));
            // Pages run back in time while the items within a page run forward, so each page goes
            // in front of what was read before: first №70 to №119, then №20 to №69, then №0 to
            // №19.
            seen = texts + seen;
            // A null cursor marks the last page. Here it comes with the third, as 120 messages at
            // 50 a page make 50, 50 and 20.
            if (page.body["nextCursor"].is_null())
                break;
            // The first item is the oldest of the page, and its creation time must equal the
            // cursor the server offers.
            before = text(page.body["items"][0], "createdAt");
            QCOMPARE(text(page.body, "nextCursor"), before);
        }
        QCOMPARE(pages, 3);
        QCOMPARE(seen.size(), 120);
        // Messages lost or repeated where two pages meet would shift the numbers, so the whole
        // order is compared.
        for (int i = 0; i < 120; ++i)
            QCOMPARE(seen[i], QStringLiteral("№%1").arg(i));
        // The query decodes to "№42". With numbers up to 119 just one text contains it.
        const Reply found = harness->call("GET", "/chats/" + chatId + "/messages/search?q=%E2%84%9642&limit=50", nullptr, anna.accessToken);
        QCOMPARE(found.body.size(), size_t(1));
        QCOMPARE(harness->call("GET", "/chats/" + chatId + "/messages?before=yesterday", nullptr, anna.accessToken).status, 400);
    }

    // Repeats the same requests under different roles, so what changes the answer is the caller's
    // standing in the group.
    void groupRightsAreChecked()
    {
        const SignedIn vera = harness->signIn(QStringLiteral("vera@example.ru"), QStringLiteral("vera"));
        // Only Boris is named as a member; Anna belongs as the creator and gets the role of owner.
        const Reply group = harness->call("POST", "/chats/groups",
                                          object({{"title", "  Клуб  "}, {"description", "Про всё"}, {"memberIds", Json::array({boris.userId.toStdString()})}}),
                                          anna.accessToken);
        QCOMPARE(group.status, 200);
        QCOMPARE(text(group.body, "title"), QStringLiteral("Клуб"));
        QCOMPARE(text(group.body, "role"), QStringLiteral("owner"));
        const QString id = text(group.body, "id");
        const Json update = object({{"title", "Новое"}, {"description", ""}});

        const Reply memberEdit = harness->call("PATCH", "/chats/" + id + "/group", update, boris.accessToken);
        QCOMPARE(memberEdit.status, 403);
        QVERIFY(!memberEdit.message().isEmpty());
        QCOMPARE(harness->call("POST", "/chats/" + id + "/members", object({{"userId", vera.userId.toStdString()}}), boris.accessToken).status, 403);
        // Vera is not in the group yet and gets 404 where the member Boris got 403, so an outsider
        // is answered as if the chat did not exist.
        QCOMPARE(harness->call("PATCH", "/chats/" + id + "/group", update, vera.accessToken).status, 404);
        QCOMPARE(harness->call("PATCH", "/chats/" + id + "/members/" + boris.userId + "/role", object({{"role", "king"}}), anna.accessToken).status, 400);
        // Once Boris is an administrator, the two requests he was refused above succeed unchanged.
        QCOMPARE(harness->call("PATCH", "/chats/" + id + "/members/" + boris.userId + "/role", object({{"role", "admin"}}), anna.accessToken).status, 200);
        QCOMPARE(harness->call("PATCH", "/chats/" + id + "/group", update, boris.accessToken).status, 200);
        QCOMPARE(harness->call("POST", "/chats/" + id + "/members", object({{"userId", vera.userId.toStdString()}}), boris.accessToken).status, 200);
        const Reply members = harness->call("GET", "/chats/" + id + "/members", nullptr, vera.accessToken);
        // Anna, Boris and the newly added Vera, with the owner listed first.
        QCOMPARE(members.body.size(), size_t(3));
        QCOMPARE(text(members.body[0], "role"), QStringLiteral("owner"));
        // An administrator's rights stop short of the owner: he can neither remove her nor delete
        // the group.
        QCOMPARE(harness->call("DELETE", "/chats/" + id + "/members/" + anna.userId, nullptr, boris.accessToken).status, 403);
        QCOMPARE(harness->call("DELETE", "/chats/" + id + "/group", nullptr, boris.accessToken).status, 403);
        // Vera must be connected before she is removed, or the event would have no listener.
        auto veraLive = harness->connectRealtime(vera.accessToken);
        QCOMPARE(harness->call("DELETE", "/chats/" + id + "/members/" + vera.userId, nullptr, boris.accessToken).status, 200);
        QCOMPARE(text(veraLive->waitForType("chat.removed"), "chatId"), id);
        QCOMPARE(harness->call("GET", "/chats/" + id + "/messages", nullptr, vera.accessToken).status, 404);

        // Archiving is a setting of one member. The group moves to Boris's archived list and
        // leaves his active one, while Anna still has it among her active chats.
        QCOMPARE(harness->call("PATCH", "/chats/" + id + "/preferences", object({{"archived", true}}), boris.accessToken).status, 200);
        QCOMPARE(harness->call("GET", "/chats?archived=true", nullptr, boris.accessToken).body.size(), size_t(1));
        QCOMPARE(harness->call("GET", "/chats?archived=false", nullptr, boris.accessToken).body.size(), size_t(0));
        QCOMPARE(harness->call("GET", "/chats?archived=false", nullptr, anna.accessToken).body.size(), size_t(1));
        QCOMPARE(harness->call("PATCH", "/chats/" + id + "/preferences", object({{"archived", "yes"}}), boris.accessToken).status, 400);

        // Vera is already out, so Boris is the one member left when the owner leaves, and the
        // ownership passes to him.
        QCOMPARE(harness->call("POST", "/chats/" + id + "/leave", nullptr, anna.accessToken).status, 200);
        const Reply after = harness->call("GET", "/chats/" + id + "/members", nullptr, boris.accessToken);
        QCOMPARE(text(after.body[0], "role"), QStringLiteral("owner"));
    }

    // Follows a chat from no device keys to two key versions, then to sealed messages. Each
    // published version is the ground for the next step.
    void chatKeysNeedEveryDeviceAndTheNextVersion()
    {
        const QString chatId = directChat();
        const Reply before = harness->call("GET", "/e2ee/chats/" + chatId + "/devices", nullptr, anna.accessToken);
        QCOMPARE(before.body["eligible"].get<bool>(), false);
        QCOMPARE(harness->call("PUT", "/e2ee/device-key", object({{"publicKey", base64(32, 'a')}}), anna.accessToken).status, 200);
        // One key of two is not enough: the chat becomes eligible when the sessions of both
        // members have published.
        QCOMPARE(harness->call("GET", "/e2ee/chats/" + chatId + "/devices", nullptr, anna.accessToken).body["eligible"].get<bool>(), false);
        QCOMPARE(harness->call("PUT", "/e2ee/device-key", object({{"publicKey", base64(32, 'b')}}), boris.accessToken).status, 200);
        const Reply devices = harness->call("GET", "/e2ee/chats/" + chatId + "/devices", nullptr, anna.accessToken);
        QVERIFY(devices.body["eligible"].get<bool>());
        QCOMPARE(devices.body["devices"].size(), size_t(2));

        const Reply none = harness->call("GET", "/e2ee/chats/" + chatId + "/keys/current", nullptr, anna.accessToken);
        // Before the first chat key the reply has no version, but it still tells the caller which
        // session it is.
        QVERIFY(!none.body.contains("keyVersion"));
        QCOMPARE(text(none.body, "sessionId"), anna.sessionId);

        const Json envelopes = Json::array({envelopeFor(anna.sessionId), envelopeFor(boris.sessionId)});
        // Nothing has been published yet, so the next version is 1 and an attempt at 2 is a
        // conflict. The refused calls must store nothing, because version 1 is still free for Anna
        // below.
        QCOMPARE(harness->call("POST", "/e2ee/chats/" + chatId + "/keys", object({{"keyVersion", 2}, {"envelopes", envelopes}}), anna.accessToken).status, 409);
        // The version is right this time; the 400 comes from an envelope for a session that does
        // not belong to the chat.
        QCOMPARE(harness->call("POST", "/e2ee/chats/" + chatId + "/keys",
                               object({{"keyVersion", 1}, {"envelopes", Json::array({envelopeFor("s_stranger")})}}), anna.accessToken).status, 400);
        QCOMPARE(harness->call("POST", "/e2ee/chats/" + chatId + "/keys", object({{"keyVersion", 1}, {"envelopes", envelopes}}), anna.accessToken).status, 200);
        // When two members publish the same version, the first one keeps it. Boris gets 409 and
        // has to fetch the current key.
        const Reply conflict = harness->call("POST", "/e2ee/chats/" + chatId + "/keys", object({{"keyVersion", 1}, {"envelopes", envelopes}}), boris.accessToken);
        QCOMPARE(conflict.status, 409);
        QVERIFY(!conflict.message().isEmpty());
        const Reply current = harness->call("GET", "/e2ee/chats/" + chatId + "/keys/current", nullptr, boris.accessToken);
        QCOMPARE(current.body["keyVersion"].get<int>(), 1);
        // The envelope comes back without recipientSessionId, as the server has already picked the
        // caller's own.
        QVERIFY(current.body["envelope"] == object({{"ephemeralPublicKey", base64(32, 'e')}, {"nonce", base64(12, 'n')}, {"ciphertext", base64(32, 'k')}, {"mac", base64(16, 'm')}}));
        // The next version may come from the other member, not just from the one who started.
        QCOMPARE(harness->call("POST", "/e2ee/chats/" + chatId + "/keys", object({{"keyVersion", 2}, {"envelopes", envelopes}}), boris.accessToken).status, 200);

        // A new session without a key makes the chat ineligible again until it publishes.
        const SignedIn borisLaptop = harness->signIn(QStringLiteral("boris@example.ru"));
        QCOMPARE(harness->call("GET", "/e2ee/chats/" + chatId + "/devices", nullptr, anna.accessToken).body["eligible"].get<bool>(), false);
        // Both versions were sealed for the two earlier sessions, so the laptop has no envelope.
        QCOMPARE(harness->call("GET", "/e2ee/chats/" + chatId + "/keys/current", nullptr, borisLaptop.accessToken).body.contains("envelope"), false);

        // Sealed texts: no clear text beside them, only known versions.
        const Json plainAndSealed = object({{"clientId", "s-1"}, {"type", "text"}, {"text", "утечка"}, {"encryption", sealed(1)}});
        QCOMPARE(harness->call("POST", "/chats/" + chatId + "/messages", plainAndSealed, anna.accessToken).status, 400);
        // Versions 1 and 2 exist at this point, so 9 is unknown.
        const Json unknownVersion = object({{"clientId", "s-2"}, {"type", "text"}, {"text", ""}, {"encryption", sealed(9)}});
        QCOMPARE(harness->call("POST", "/chats/" + chatId + "/messages", unknownVersion, anna.accessToken).status, 400);
        // This is stored although the laptop has just made the chat ineligible: eligibility is
        // reported to clients, but it is not a condition for accepting a sealed text.
        const Json good = object({{"clientId", "s-3"}, {"type", "text"}, {"text", ""}, {"encryption", sealed(2)}});
        const Reply stored = harness->call("POST", "/chats/" + chatId + "/messages", good, anna.accessToken);
        QCOMPARE(stored.status, 200);
        QVERIFY(stored.body["encryption"] == sealed(2));

        // Anna's single session has a key, so it is the bot's side that keeps this chat
        // ineligible.
        const Reply bot = harness->call("POST", "/chats/direct", object({{"userId", "u_demo_bot"}}), anna.accessToken);
        QCOMPARE(harness->call("GET", "/e2ee/chats/" + text(bot.body, "id") + "/devices", nullptr, anna.accessToken).body["eligible"].get<bool>(), false);
    }

    void blockedUsersCannotWrite()
    {
        // The chat is opened before the block, so the 403 below is about writing in an existing
        // chat.
        const QString chatId = directChat();
        // Boris is added as a contact first, so that the empty contact list further down shows the
        // block removing him.
        QCOMPARE(harness->call("POST", "/contacts/" + boris.userId, nullptr, anna.accessToken).body["isContact"].get<bool>(), true);
        QCOMPARE(harness->call("POST", "/blocks/" + boris.userId, nullptr, anna.accessToken).status, 200);
        QCOMPARE(harness->call("GET", "/contacts", nullptr, anna.accessToken).body.size(), size_t(0));
        QCOMPARE(harness->call("GET", "/blocks", nullptr, anna.accessToken).body[0]["blocked"].get<bool>(), true);
        QCOMPARE(post(chatId, "b-1", "Эй", boris).status, 403);
        QCOMPARE(harness->call("DELETE", "/blocks/" + boris.userId, nullptr, anna.accessToken).status, 200);
        // The chat survives the block, and Boris can write in it again as soon as the block is
        // lifted.
        QCOMPARE(post(chatId, "b-2", "Эй", boris).status, 200);
        const Reply found = harness->call("GET", "/users/search?q=bor&limit=30", nullptr, anna.accessToken);
        QCOMPARE(found.body.size(), size_t(1));
        // The query decodes to "%%". As an SQL LIKE pattern it would match everybody, so an empty
        // result shows that the characters are taken literally.
        QCOMPARE(harness->call("GET", "/users/search?q=%25%25", nullptr, anna.accessToken).body.size(), size_t(0));
    }
};

// Defines its own main(), so this test has to be built as a program separate from the sign-in
// tests.
QTEST_GUILESS_MAIN(TestDevServerChats)
#include "test_devserver_chats.moc"
