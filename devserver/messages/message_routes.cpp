/*
 * Serves the chat and message routes: reading, searching, sending, editing, deleting, pinning and
 * read marks. Chat routes check membership with requireMember, while routes that name a message
 * load it through visibleMessage, which checks membership of the chat it belongs to. Handlers that
 * change something write to the database first, then push an event through the hub, then answer
 * the caller. Sending leaves storage and its event to postMessage. Deleted messages, those the
 * user has hidden and those up to the user's hidden_before mark are filtered out in the timeline
 * and search queries themselves.
 */
#include "message_routes.h"

#include "bots/demo_bot.h"
#include "chats/chat_store.h"
#include "message_store.h"
#include "realtime/realtime_hub.h"
#include "users/user_views.h"

#include <QTimer>

namespace kestalunid::devserver {

namespace {

// Types a client may send. The ones other than text need an attachment, which send enforces.
const QStringList kTypes{QStringLiteral("text"), QStringLiteral("image"), QStringLiteral("video"), QStringLiteral("file"),
                         QStringLiteral("voice")};
constexpr int kMaxTextLength = 10000;

// Lower time bound of what this member may list, in the same unit as created_at. The queries use a
// strict comparison, so a message created exactly at the mark stays out. A null mark or no member
// row gives 0, which hides nothing.
std::int64_t hiddenBefore(Services &s, const QString &chatId, const QString &userId)
{
    auto row = s.db.one("SELECT COALESCE(hidden_before, 0) FROM members WHERE chat_id = ? AND user_id = ?", {chatId, userId});
    return row ? row->integer(0) : 0;
}

ApiResponse timeline(Call &call)
{
    Services &s = call.services;
    const QString chatId = call.param(0);
    const QString userId = call.userId();
    requireMember(s, chatId, userId);
    const int limit = call.limit(50, 200);
    // Without a cursor the upper bound is the largest 64-bit value, so one query serves both the
    // first page and the later ones.
    std::int64_t before = std::numeric_limits<std::int64_t>::max();
    if (const QString cursor = call.request.queryValue(QStringLiteral("before")); !cursor.isEmpty()) {
        const auto parsed = parseIsoTime(cursor);
        if (!parsed)
            fail(400, QStringLiteral("Некорректный курсор before."));
        before = *parsed;
    }
    // Asks for one row more than the page holds, only to learn whether older messages remain. With
    // a limit of 50, 51 rows mean there is another page, and the extra row is not rendered.
    const Rows rows = s.db.query("SELECT " KESTALUNID_MESSAGE_COLUMNS " FROM messages WHERE chat_id = ? AND created_at < ?"
                                 " AND created_at > ? AND deleted_at IS NULL"
                                 " AND id NOT IN (SELECT message_id FROM hidden_messages WHERE user_id = ?)"
                                 " ORDER BY created_at DESC LIMIT ?",
                                 {chatId, qint64(before), qint64(hiddenBefore(s, chatId, userId)), userId, limit + 1});
    const bool more = int(rows.size()) > limit;
    const int count = more ? limit : int(rows.size());
    MessageRenderer renderer(s, userId);
    Json items = Json::array();
    // The query returns newest first so that LIMIT keeps the latest messages; walking backwards
    // puts the page in oldest-first order.
    for (int i = count - 1; i >= 0; --i)
        items.push_back(renderer.render(messageFromRow(rows[size_t(i)])));
    Json answer = Json::object();
    answer["items"] = std::move(items);
    // Column 11 is created_at, as in messageFromRow. The cursor is the time of the oldest message
    // on this page: with 51 rows and a limit of 50 it comes from index 49, and the next request
    // takes rows strictly older than that.
    answer["nextCursor"] = more ? Json(str(isoTime(rows[size_t(count - 1)].integer(11)))) : Json(nullptr);
    return ApiResponse::json(answer);
}

ApiResponse searchMessages(Call &call)
{
    Services &s = call.services;
    const QString chatId = call.param(0);
    const QString userId = call.userId();
    requireMember(s, chatId, userId);
    const QString query = call.request.queryValue(QStringLiteral("q")).trimmed();
    const int limit = call.limit(50, 200);
    Json list = Json::array();
    // A query that is too short or too long gives an empty list, not an error, so searching while
    // the user is still typing stays quiet.
    if (query.size() < 2 || query.size() > 200)
        return ApiResponse::json(list);
    QString pattern = query;
    // Escapes the LIKE wildcards so they match as plain characters: 50%_a becomes 50\%\_a before
    // the outer percent signs are added. The backslash must be replaced first, otherwise the
    // backslashes added for the other two would be doubled.
    pattern.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("%"), QLatin1String("\\%"))
        .replace(QLatin1String("_"), QLatin1String("\\_"));
    pattern = QLatin1Char('%') + pattern + QLatin1Char('%');
    MessageRenderer renderer(s, userId);
    // Sealed texts are stored empty: only messages in the clear can match here.
    for (const Row &row : s.db.query("SELECT " KESTALUNID_MESSAGE_COLUMNS " FROM messages WHERE chat_id = ? AND deleted_at IS NULL"
                                     " AND encryption IS NULL AND text LIKE ? ESCAPE '\\' AND created_at > ?"
                                     " AND id NOT IN (SELECT message_id FROM hidden_messages WHERE user_id = ?)"
                                     " ORDER BY created_at DESC LIMIT ?",
                                     {chatId, pattern, qint64(hiddenBefore(s, chatId, userId)), userId, limit}))
        list.push_back(renderer.render(messageFromRow(row)));
    return ApiResponse::json(list);
}

// Applies only where directPeer names another person; an empty result skips the check. A block set
// by either side stops the message.
void checkDirectNotBlocked(Services &s, const QString &chatId, const QString &userId)
{
    const QString peer = directPeer(s, chatId, userId);
    if (!peer.isEmpty() && isBlockedEitherWay(s, userId, peer))
        forbidden(QStringLiteral("Нельзя отправить сообщение: один из вас заблокировал другого."));
}

// Checks the request from the outside in: membership, then the fields, then the block between the
// two people. postMessage does not repeat these checks, so they have to be finished before it is
// called.
ApiResponse send(Call &call)
{
    Services &s = call.services;
    const QString chatId = call.param(0);
    const QString userId = call.userId();
    requireMember(s, chatId, userId);
    const Json &body = call.body();
    NewMessage message;
    message.chatId = chatId;
    message.senderId = userId;
    // The clientId is what postMessage uses to recognise a repeated send, so it is trimmed before
    // it is stored and compared.
    message.clientId = requireText(body, "clientId").trimmed();
    if (message.clientId.isEmpty() || message.clientId.size() > 100)
        fail(400, QStringLiteral("Поле «clientId» должно быть непустой строкой до 100 символов."));
    message.type = optionalText(body, "type").value_or(QStringLiteral("text"));
    if (!kTypes.contains(message.type))
        fail(400, QStringLiteral("Неизвестный тип сообщения."));
    message.text = optionalText(body, "text").value_or(QString());
    if (message.text.size() > kMaxTextLength)
        fail(400, QStringLiteral("Сообщение не должно быть длиннее %1 символов.").arg(kMaxTextLength));
    // An explicit null counts as no encryption. A sealed message must leave text empty, so that
    // its content is not also stored in the clear.
    if (auto it = body.find("encryption"); it != body.end() && !it->is_null()) {
        if (!message.text.isEmpty())
            fail(400, QStringLiteral("У зашифрованного сообщения не должно быть открытого текста."));
        if (chatHasBot(s, chatId))
            fail(400, QStringLiteral("Сообщения боту не шифруются."));
        // checkedEncryption has to run before keyVersion is read below: it guarantees that the
        // field is there and is an integer of at least 1.
        message.encryption = checkedEncryption(*it);
        if (!s.db.one("SELECT 1 FROM chat_keys WHERE chat_id = ? AND key_version = ?",
                      {chatId, qint64((*message.encryption)["keyVersion"].get<std::int64_t>())}))
            fail(400, QStringLiteral("Неизвестная версия ключа чата."));
    }
    if (auto it = body.find("attachment"); it != body.end() && !it->is_null())
        message.attachment = checkedAttachment(*it);
    if (message.type != QLatin1String("text") && !message.attachment)
        fail(400, QStringLiteral("Для этого типа сообщения нужно вложение."));
    // Text made only of spaces counts as empty, but a sealed body or an attachment is enough by
    // itself.
    if (message.text.trimmed().isEmpty() && !message.encryption && !message.attachment)
        fail(400, QStringLiteral("Пустое сообщение."));
    if (auto reply = optionalText(body, "replyToId")) {
        auto original = findMessage(s, *reply);
        // The original must be in the same chat, so a reply cannot point at a message from another
        // conversation.
        if (!original || original->chatId != chatId)
            fail(400, QStringLiteral("Сообщение, на которое вы отвечаете, не найдено."));
        message.replyToId = reply;
    }
    checkDirectNotBlocked(s, chatId, userId);
    bool created = false;
    const Json answer = postMessage(s, message, &created);
    // A repeated request leaves created false, so the bot does not answer the same message twice.
    if (created && chatHasBot(s, chatId)) {
        Services *services = &s;
        const QString messageId = qstr(answer["id"].get<std::string>());
        // A zero timer runs the bot after control returns to the event loop, not inside this
        // request. The hub is the context object, so the call is dropped if the hub is destroyed
        // first. The id is captured by value because the locals are gone by then, while the
        // Services object must still exist.
        QTimer::singleShot(0, s.hub, [services, messageId] { demoBotReplyTo(*services, messageId); });
    }
    return ApiResponse::json(answer);
}

// The message, when the user is a member of its chat and it is not deleted.
MessageRow visibleMessage(Call &call, Membership *membership = nullptr)
{
    call.session(); // who asks comes before whether the message exists
    auto message = findMessage(call.services, call.param(0));
    if (!message || message->deletedAt)
        notFound(QStringLiteral("Сообщение не найдено."));
    auto member = membershipOf(call.services, message->chatId, call.userId());
    // A message the user removed only for themselves is treated as missing here, so it can no
    // longer be edited, deleted or pinned by that user.
    if (!member || call.services.db.one("SELECT 1 FROM hidden_messages WHERE user_id = ? AND message_id = ?", {call.userId(), message->id}))
        notFound(QStringLiteral("Сообщение не найдено."));
    // Hands back the membership already loaded, so remove and pin can check the role without a
    // second query.
    if (membership)
        *membership = *member;
    return *message;
}

ApiResponse edit(Call &call)
{
    Services &s = call.services;
    MessageRow message = visibleMessage(call);
    // Only the sender may edit; the group roles that allow deleting do not help here.
    if (message.senderId != call.userId())
        forbidden(QStringLiteral("Изменять можно только свои сообщения."));
    const Json &body = call.body();
    const QString text = requireText(body, "text");
    if (text.size() > kMaxTextLength)
        fail(400, QStringLiteral("Сообщение не должно быть длиннее %1 символов.").arg(kMaxTextLength));
    std::optional<Json> encryption;
    // The new body replaces the old one as a whole. Sealed content needs an empty text field, and
    // a request without encryption writes NULL to that column, whatever it held before.
    if (auto it = body.find("encryption"); it != body.end() && !it->is_null()) {
        if (!text.isEmpty())
            fail(400, QStringLiteral("У зашифрованного сообщения не должно быть открытого текста."));
        encryption = checkedEncryption(*it);
    } else if (text.trimmed().isEmpty() && !message.attachment) {
        fail(400, QStringLiteral("Пустое сообщение."));
    }
    const std::int64_t now = nowMicros();
    s.db.exec("UPDATE messages SET text = ?, encryption = ?, edited_at = ? WHERE id = ?",
              {text, encryption ? QVariant(qstr(encryption->dump())) : QVariant(QMetaType(QMetaType::QString)), qint64(now), message.id});
    // Repeats the update on the row in memory, so the answer can be rendered without reading the
    // message again.
    message.text = text;
    message.encryption = encryption ? std::optional(qstr(encryption->dump())) : std::nullopt;
    message.editedAt = now;
    Json event = eventOf("message.edited");
    event["chatId"] = str(message.chatId);
    event["messageId"] = str(message.id);
    event["text"] = str(text);
    event["encryption"] = encryption ? *encryption : Json(nullptr);
    event["editedAt"] = str(isoTime(now));
    s.hub->sendToUsers(memberIds(s, message.chatId), event);
    return ApiResponse::json(MessageRenderer(s, call.userId()).render(message));
}

ApiResponse remove(Call &call)
{
    Services &s = call.services;
    Membership membership;
    const MessageRow message = visibleMessage(call, &membership);
    const QString scope = call.request.queryValue(QStringLiteral("scope"));
    Json event = eventOf("message.deleted");
    event["chatId"] = str(message.chatId);
    event["messageId"] = str(message.id);
    // Hiding touches only this user's view: the message row stays as it is, and the event goes to
    // this user alone.
    if (scope == QLatin1String("me")) {
        s.db.exec("INSERT OR IGNORE INTO hidden_messages (user_id, message_id) VALUES (?, ?)", {call.userId(), message.id});
        s.hub->sendToUser(call.userId(), event);
        return ApiResponse::ok();
    }
    if (scope != QLatin1String("everyone"))
        fail(400, QStringLiteral("Параметр scope должен быть me или everyone."));
    // Owners and admins may delete other people's messages in groups only. In other kinds of chat
    // the role is ignored and just the sender can delete for everyone.
    const bool moderator = membership.chatType == QLatin1String("group")
        && (membership.role == QLatin1String("owner") || membership.role == QLatin1String("admin"));
    if (message.senderId != call.userId() && !moderator)
        forbidden(QStringLiteral("Удалить для всех можно только свои сообщения."));
    // Nothing of the content stays behind.
    s.db.exec("UPDATE messages SET deleted_at = ?, text = '', encryption = NULL, attachment = NULL, reply_markup = NULL,"
              " pinned_at = NULL WHERE id = ?",
              {qint64(nowMicros()), message.id});
    // Reactions live in their own table, so the update above does not clear them. The message row
    // itself remains, marked by deleted_at.
    s.db.exec("DELETE FROM reactions WHERE message_id = ?", {message.id});
    s.hub->sendToUsers(memberIds(s, message.chatId), event);
    return ApiResponse::ok();
}

ApiResponse pin(Call &call, bool pinned)
{
    Services &s = call.services;
    Membership membership;
    MessageRow message = visibleMessage(call, &membership);
    // The role matters only in groups; in other chats a member can pin whatever the role.
    if (membership.chatType == QLatin1String("group") && membership.role == QLatin1String("member"))
        forbidden(QStringLiteral("Закреплять сообщения в группе могут только владелец и администраторы."));
    // Pinning again replaces the earlier pin time, and unpinning stores NULL.
    message.pinnedAt = pinned ? std::optional(nowMicros()) : std::nullopt;
    s.db.exec("UPDATE messages SET pinned_at = ? WHERE id = ?",
              {message.pinnedAt ? QVariant(qint64(*message.pinnedAt)) : QVariant(QMetaType(QMetaType::LongLong)), message.id});
    Json event = eventOf("message.pinned");
    event["chatId"] = str(message.chatId);
    event["messageId"] = str(message.id);
    event["pinned"] = pinned;
    s.hub->sendToUsers(memberIds(s, message.chatId), event);
    return ApiResponse::json(MessageRenderer(s, call.userId()).render(message));
}

// Moves the user's read mark either to the present or, when messageId is given, to the creation
// time of that message. That exact time is enough, because the renderer counts a message as read
// when the mark is equal to or later than createdAt.
ApiResponse markRead(Call &call)
{
    Services &s = call.services;
    const QString chatId = call.param(0);
    const QString userId = call.userId();
    requireMember(s, chatId, userId);
    std::int64_t readAt = nowMicros();
    if (auto messageId = optionalText(call.body(), "messageId")) {
        auto message = findMessage(s, *messageId);
        if (!message || message->chatId != chatId)
            fail(400, QStringLiteral("Сообщение не найдено в этом чате."));
        readAt = message->createdAt;
    }
    // MAX keeps the stored mark from moving back: with a mark of 500, a request for a message
    // created at 300 leaves it at 500.
    s.db.exec("UPDATE members SET last_read_at = MAX(last_read_at, ?) WHERE chat_id = ? AND user_id = ?", {qint64(readAt), chatId, userId});
    Json event = eventOf("chat.read");
    event["chatId"] = str(chatId);
    event["userId"] = str(userId);
    event["readAt"] = str(isoTime(readAt));
    s.hub->sendToUsers(memberIds(s, chatId), event);
    Json answer = Json::object();
    answer["ok"] = true;
    answer["readAt"] = event["readAt"];
    return ApiResponse::json(answer);
}

} // namespace

void registerMessageRoutes(Router &router)
{
    router.add("GET", QStringLiteral("/chats/:id/messages"), timeline);
    router.add("POST", QStringLiteral("/chats/:id/messages"), send);
    router.add("GET", QStringLiteral("/chats/:id/messages/search"), searchMessages);
    router.add("POST", QStringLiteral("/chats/:id/read"), markRead);
    router.add("PATCH", QStringLiteral("/messages/:id"), edit);
    router.add("DELETE", QStringLiteral("/messages/:id"), remove);
    router.add("POST", QStringLiteral("/messages/:id/pin"), [](Call &call) { return pin(call, true); });
    router.add("DELETE", QStringLiteral("/messages/:id/pin"), [](Call &call) { return pin(call, false); });
    // Registers the reaction and forwarding routes too, so one call to this function covers both
    // sets.
    registerMessageActionRoutes(router);
}

} // namespace kestalunid::devserver
