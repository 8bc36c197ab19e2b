/*
 * Handles reactions and forwarding for existing messages over HTTP. A reaction request checks the
 * emoji, loads the message through reactable, changes the reactions table, then pushes the new
 * counts to the members of the chat and returns the caller's own view of them. Forwarding loads
 * its source through the same gate, turns the list of targets into NewMessage values, and hands
 * them to postMessage only once the whole list has passed its checks.
 */
#include "message_routes.h"

#include "chats/chat_store.h"
#include "message_store.h"
#include "realtime/realtime_hub.h"
#include "users/user_views.h"

namespace kestalunid::devserver {

namespace {

constexpr int kMaxForwardTargets = 50;

// Loads the message named in the path for a member of its chat. A missing message, a deleted one
// and one in a chat the caller does not belong to get the same answer, so the reply does not
// reveal which case it was.
MessageRow reactable(Call &call)
{
    call.session(); // who asks comes before whether the message exists
    auto message = findMessage(call.services, call.param(0));
    if (!message || message->deletedAt || !membershipOf(call.services, message->chatId, call.userId()))
        notFound(QStringLiteral("Сообщение не найдено."));
    return *message;
}

QString checkedEmoji(const QString &emoji)
{
    // QString::size counts UTF-16 units, not visible characters, so an emoji joined from several
    // code points uses up several of the 16.
    if (emoji.isEmpty() || emoji.size() > 16)
        fail(400, QStringLiteral("Реакция должна быть одним эмодзи."));
    for (const QChar c : emoji)
        if (c.category() == QChar::Other_Control || c.isSpace())
            fail(400, QStringLiteral("Реакция должна быть одним эмодзи."));
    return emoji;
}

ApiResponse react(Call &call, const QString &emoji, bool active)
{
    Services &s = call.services;
    const MessageRow message = reactable(call);
    // OR IGNORE lets a repeated add pass without an error when the table's constraints reject the
    // duplicate row. The summary is read afterwards, so it reflects what is stored.
    if (active)
        s.db.exec("INSERT OR IGNORE INTO reactions (message_id, user_id, emoji, created_at) VALUES (?, ?, ?, ?)",
                  {message.id, call.userId(), emoji, qint64(nowMicros())});
    else
        s.db.exec("DELETE FROM reactions WHERE message_id = ? AND user_id = ? AND emoji = ?", {message.id, call.userId(), emoji});
    Json event = eventOf("message.reactions");
    event["chatId"] = str(message.chatId);
    event["messageId"] = str(message.id);
    event["changedBy"] = str(call.userId());
    event["emoji"] = str(emoji);
    event["active"] = active;
    // Each client works out its own "mine" marks; the event carries the counts.
    event["reactions"] = reactionSummary(s, message.id, QString());
    s.hub->sendToUsers(memberIds(s, message.chatId), event);
    return ApiResponse::json(reactionSummary(s, message.id, call.userId()));
}

ApiResponse forward(Call &call)
{
    Services &s = call.services;
    const MessageRow source = reactable(call);
    // A message the caller has hidden for themselves is answered like one that does not exist.
    if (call.services.db.one("SELECT 1 FROM hidden_messages WHERE user_id = ? AND message_id = ?", {call.userId(), source.id}))
        notFound(QStringLiteral("Сообщение не найдено."));
    if (source.encryption)
        fail(400, QStringLiteral("Зашифрованное сообщение пересылает приложение: отправьте его текст заново."));
    const Json &targets = requireArray(call.body(), "targets");
    if (targets.empty() || targets.size() > kMaxForwardTargets)
        fail(400, QStringLiteral("Укажите от 1 до %1 чатов для пересылки.").arg(kMaxForwardTargets));
    // Copies are collected first and posted in a second loop, so if the third of five targets is
    // refused, the first two chats have received nothing.
    std::vector<NewMessage> copies;
    for (const Json &target : targets) {
        if (!target.is_object())
            fail(400, QStringLiteral("Каждая цель пересылки должна быть объектом."));
        NewMessage copy;
        copy.chatId = requireText(target, "chatId");
        copy.clientId = requireText(target, "clientId").trimmed();
        if (copy.clientId.isEmpty() || copy.clientId.size() > 100)
            fail(400, QStringLiteral("Поле «clientId» должно быть непустой строкой до 100 символов."));
        requireMember(s, copy.chatId, call.userId());
        const QString peer = directPeer(s, copy.chatId, call.userId());
        if (!peer.isEmpty() && isBlockedEitherWay(s, call.userId(), peer))
            forbidden(QStringLiteral("Нельзя переслать сообщение: один из вас заблокировал другого."));
        if (source.attachment) {
            const Json attachment = parseJson(source.attachment->toUtf8());
            // An attachment that carries an encryption object may only be copied within its own
            // chat; one without it may go to other chats.
            if (!attachment.is_discarded() && attachment.contains("encryption") && copy.chatId != source.chatId)
                fail(400, QStringLiteral("Зашифрованное вложение нельзя переслать в другой чат."));
            if (!attachment.is_discarded())
                copy.attachment = attachment;
        }
        copy.senderId = call.userId();
        copy.type = source.type;
        copy.text = source.text;
        // The link names the message being forwarded, even if that message is itself a forward.
        // The reply link and reply markup are not copied.
        copy.forwardedFromId = source.id;
        copies.push_back(std::move(copy));
    }
    Json items = Json::array();
    for (const NewMessage &copy : copies)
        items.push_back(postMessage(s, copy));
    Json answer = Json::object();
    answer["items"] = std::move(items);
    return ApiResponse::json(answer);
}

} // namespace

void registerMessageActionRoutes(Router &router)
{
    router.add("POST", QStringLiteral("/messages/:id/reactions"),
               [](Call &call) {
                   // The session is asked for before the body is read, so a caller without one is
                   // told that rather than that the emoji is missing.
                   call.session();
                   return react(call, checkedEmoji(requireText(call.body(), "emoji")), true);
               });
    router.add("DELETE", QStringLiteral("/messages/:id/reactions/:emoji"),
               [](Call &call) { return react(call, checkedEmoji(call.param(1)), false); });
    router.add("POST", QStringLiteral("/messages/:id/forward"), forward);
}

} // namespace kestalunid::devserver
