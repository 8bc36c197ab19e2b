// AppState: sending (with an optimistic local copy), retrying, editing, deleting, pinning,
// forwarding, reacting, read marks and bot buttons.

#include "base/api/path_segment.h"
#include "../app_state.h"
#include "e2ee/e2ee_payload.h"
#include "e2ee/e2ee_service.h"
#include "relay/kilm_service.h"

#include <QUrl>
#include <QUuid>

namespace kestalunid {

namespace {

// Sending puts a local copy into the timeline at once, seals the text, posts it and then swaps in
// the server's copy. The client id ties these steps together: it replaces the local copy,
// recognises a realtime echo and lets a retry reuse the same entry. When the post fails, a sealed
// text in a direct chat may still go through the relay; otherwise the copy is marked failed and
// the exception is rethrown. Edits, pins, reactions and deletions wait for the server first and
// change the timeline afterwards.
QString messagePath(const QString &messageId, const QString &rest = QString())
{
    return QStringLiteral("/messages/") + pathSegment(messageId) + rest;
}

QString newClientId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A sealed message carries its words only in `encryption`, and `text` is sent empty beside it.
// Absent options leave their keys out.
Json sendBody(const QString &clientId, const QString &type, const QString &text, const std::optional<E2eePayload> &sealed,
              const std::optional<MessageAttachment> &attachment, const std::optional<QString> &replyToId)
{
    Json body = Json::object();
    body["clientId"] = toStd(clientId);
    body["type"] = toStd(type);
    body["text"] = sealed ? std::string() : toStd(text);
    if (sealed)
        body["encryption"] = sealed->toJson();
    if (attachment)
        body["attachment"] = attachment->toWireJson();
    if (replyToId)
        body["replyToId"] = toStd(*replyToId);
    return body;
}

} // namespace

// Text made only of spaces trims to nothing, and `_sendMessage` then returns without sending.
QCoro::Task<void> AppState::sendText(QString chatId, QString text, std::optional<QString> replyToId)
{
    co_await _sendMessage(std::move(chatId), text.trimmed(), QStringLiteral("text"), std::nullopt, std::move(replyToId));
}

QCoro::Task<void> AppState::sendAttachment(QString chatId, MessageAttachment attachment, QString type)
{
    co_await _sendMessage(std::move(chatId), QString(), std::move(type), std::move(attachment));
}

// The old client id is passed along, so the failed entry is replaced and not doubled. The text is
// sealed again and the entry gets a new creation time.
QCoro::Task<void> AppState::retryMessage(ChatMessage message)
{
    co_await _sendMessage(message.chatId, message.text, message.type, message.attachment, message.replyToId, message.clientId);
}

QCoro::Task<void> AppState::_sendMessage(QString chatId, QString text, QString type, std::optional<MessageAttachment> attachment,
                                         std::optional<QString> replyToId, std::optional<QString> retryClientId)
{
    if (text.isEmpty() && !attachment)
        co_return;
    const QString clientId = retryClientId.value_or(newClientId());

    ChatMessage local;
    // The prefix marks an id that the server did not give. `confirmedByServer` relies on it to
    // tell this copy from the server's.
    local.id = QStringLiteral("local:") + clientId;
    local.clientId = clientId;
    local.chatId = chatId;
    local.senderId = currentUserId();
    local.type = type;
    local.text = text;
    local.attachment = attachment;
    local.replyToId = replyToId;
    local.createdAt = Timestamp::now();
    local.sender = _me();
    local.delivery = DeliveryState::Sending;
    _upsertMessage(local); // a retry takes the failed copy's place through the same client id

    std::optional<E2eePayload> sealed;
    std::exception_ptr failure;
    try {
        // Saving before the request keeps the pending message in the offline copy while the
        // request is under way. An exception here counts as a failed send, and the message is not
        // posted.
        co_await _saveMessengerCache();
        // An attachment sent without text has nothing to encrypt, so `sealed` stays empty.
        if (!text.isEmpty())
            sealed = co_await e2ee().encryptText(chatId, currentUserId(), clientId, text, requestOperation());
        const Json answer = co_await request(QStringLiteral("POST"), QStringLiteral("/chats/") + pathSegment(chatId) + QStringLiteral("/messages"),
                                             sendBody(clientId, type, text, sealed, attachment, replyToId));
        const ChatMessage stored = ChatMessage::fromJson(json::requireObject(answer, "сообщение"));
        // The stored message is decrypted before it goes in, so the timeline shows readable text.
        _upsertMessage(co_await _decryptMessage(stored));
    } catch (...) {
        // C++ allows no `co_await` inside a handler, and the failure path below has to wait for
        // the relay and the cache. The exception is therefore kept and handled after the block.
        failure = std::current_exception();
    }

    if (failure && confirmedByServer(chatId, clientId)) {
        // The answer was lost, but the server's realtime echo has already put its copy in
        // the timeline: the message is delivered, and marking it failed would invite a
        // needless retry.
        failure = nullptr;
    }

    if (failure) {
        bool relayed = false;
        const std::optional<ChatModel> chat = findChat(chatId);
        // The relay takes only a sealed text for one known peer. Groups, attachments and failures
        // that came before the text was sealed skip it and end as failed.
        if (chat && chat->type == QLatin1String("direct") && chat->peer && type == QLatin1String("text") && !attachment && sealed) {
            Json payload = Json::object();
            payload["recipientId"] = toStd(chat->peer->id);
            payload["senderId"] = toStd(currentUserId());
            payload["sender"] = _me().toJson();
            payload["clientId"] = toStd(clientId);
            payload["chatId"] = toStd(chatId);
            // The relay gets the sealed form only; the words themselves are left out.
            payload["text"] = "";
            payload["encryption"] = sealed->toJson();
            payload["createdAt"] = toStd(Timestamp::now().toIsoString());
            relayed = co_await m_kilm->send(std::move(payload));
        }
        const DeliveryState delivery = relayed ? DeliveryState::Sent : DeliveryState::Failed;
        if (const auto timeline = m_messages.constFind(chatId); timeline != m_messages.cend()) {
            // The entry is searched again by client id and sender, because the timeline may have
            // changed during the waits. The loop stops right after the replacement, which may
            // change the list being walked.
            for (const ChatMessage &message : *timeline) {
                if (message.clientId != clientId || message.senderId != currentUserId())
                    continue;
                _replaceMessage(chatId, message.id, [delivery](const ChatMessage &m) { return m.copyWith({.delivery = delivery}); });
                break;
            }
        }
        m_lastError = relayed ? std::nullopt : std::optional<QString>(errorText(failure));
        notify();
        co_await _saveMessengerCache();
        // State, error text and cache are settled before the caller hears of the failure. A
        // relayed message does not throw and goes on to the refresh below.
        if (!relayed)
            std::rethrow_exception(failure);
    }

    // The message has gone out by now, so a failing save or reload is only noted in `m_lastError`.
    // Throwing would make a sent message look like a failed one.
    try {
        co_await _saveMessengerCache();
        co_await loadChats();
    } catch (...) {
        m_lastError = errorText(std::current_exception());
        notify();
    }
}

// The first own message with this client id decides: its id must come from the server and its
// state must be `Sent`. An entry "local:abc" gives false, and so does an unknown chat, whose
// timeline reads as empty.
bool AppState::confirmedByServer(const QString &chatId, const QString &clientId) const
{
    const QString me = currentUserId();
    for (const ChatMessage &message : m_messages.value(chatId))
        if (message.clientId == clientId && message.senderId == me)
            return !message.id.startsWith(QLatin1String("local:")) && message.delivery == DeliveryState::Sent;
    return false;
}

// Returns a copy, which stays valid when the lists are reloaded during a caller's wait. The active
// list is searched before the archive.
std::optional<ChatModel> AppState::findChat(const QString &chatId) const
{
    for (const QList<ChatModel> *list : {&m_chats, &m_archivedChats})
        for (const ChatModel &chat : *list)
            if (chat.id == chatId)
                return chat;
    return std::nullopt;
}

QCoro::Task<void> AppState::editMessage(ChatMessage message, QString newText)
{
    const QString text = newText.trimmed();
    Json body = Json::object();
    // A message that was encrypted stays so: the new text is sealed under the original sender and
    // client id. Without a sealed result this throws before the request, so the new words are not
    // sent in the clear.
    if (message.encryption) {
        const auto sealed = co_await e2ee().encryptText(message.chatId, message.senderId, message.clientId, text, requestOperation());
        if (!sealed)
            throw ApiFailure(QStringLiteral("Не удалось получить ключ шифрования чата."));
        body["text"] = "";
        body["encryption"] = sealed->toJson();
    } else {
        body["text"] = toStd(text);
    }
    co_await request(QStringLiteral("PATCH"), messagePath(message.id), body);
    const Timestamp now = Timestamp::now();
    // The timeline gets the readable text, also for a sealed message, and only after the server
    // has accepted the edit.
    _replaceMessage(message.chatId, message.id, [&](const ChatMessage &m) { return m.copyWith({.text = text, .editedAt = now}); });
}

QCoro::Task<void> AppState::deleteMessage(ChatMessage message, bool forEveryone)
{
    co_await request(QStringLiteral("DELETE"),
                     messagePath(message.id, QStringLiteral("?scope=") + (forEveryone ? QStringLiteral("everyone") : QStringLiteral("me"))));
    // `find` is used because `operator[]` would create an empty timeline for a chat that has none
    // loaded.
    if (const auto timeline = m_messages.find(message.chatId); timeline != m_messages.end())
        timeline->removeIf([&](const ChatMessage &m) { return m.id == message.id; });
    co_await _saveMessengerCache();
    notify();
}

QCoro::Task<void> AppState::setMessagePinned(ChatMessage message, bool pinned)
{
    co_await request(pinned ? QStringLiteral("POST") : QStringLiteral("DELETE"), messagePath(message.id, QStringLiteral("/pin")));
    const Timestamp now = Timestamp::now();
    _replaceMessage(message.chatId, message.id, [&](const ChatMessage &m) {
        // Removing a pin needs its own flag, since a change set without `pinnedAt` leaves that
        // field as it was.
        return pinned ? m.copyWith({.pinnedAt = now}) : m.copyWith({.clearPinned = true});
    });
}

QCoro::Task<void> AppState::forwardMessage(ChatMessage message, QStringList targetChatIds)
{
    if (targetChatIds.isEmpty())
        co_return;
    // A plain message is forwarded by the server, in one request for all targets. An encrypted one
    // is sent as a new message per target, one after another, so an exception at one target stops
    // those behind it.
    if (!message.encryption) {
        Json targets = Json::array();
        for (const QString &target : targetChatIds) {
            Json entry = Json::object();
            entry["chatId"] = toStd(target);
            // Each target gets an id of its own, because each forwarded copy is a separate
            // message.
            entry["clientId"] = toStd(newClientId());
            targets.push_back(entry);
        }
        Json body = Json::object();
        body["targets"] = targets;
        co_await request(QStringLiteral("POST"), messagePath(message.id, QStringLiteral("/forward")), body);
        co_await loadChats();
        co_return;
    }
    // A sealed text is sealed anew for each target with that chat's own key.
    for (const QString &target : targetChatIds)
        co_await _sendMessage(target, message.text.trimmed(), QStringLiteral("text"));
}

QCoro::Task<void> AppState::toggleReaction(ChatMessage message, QString emoji)
{
    // The direction comes from the message passed in, not from the timeline, so the caller should
    // hand over its current copy.
    const bool had = std::any_of(message.reactions.cbegin(), message.reactions.cend(),
                                 [&](const MessageReaction &r) { return r.emoji == emoji && r.mine; });
    Json answer;
    if (had) {
        answer = co_await request(QStringLiteral("DELETE"), messagePath(message.id, QStringLiteral("/reactions/") + pathSegment(emoji)));
    } else {
        Json body = Json::object();
        body["emoji"] = toStd(emoji);
        answer = co_await request(QStringLiteral("POST"), messagePath(message.id, QStringLiteral("/reactions")), body);
    }
    QList<MessageReaction> reactions = readRecordList<MessageReaction>(answer, "реакции");
    // The user's own mark for this emoji is now the reverse of `had`: if it was false, the
    // reaction was just posted and `mine` becomes true. If the emoji is no longer in the answer,
    // nothing is set.
    for (MessageReaction &reaction : reactions)
        if (reaction.emoji == emoji)
            reaction.mine = !had;
    _replaceMessage(message.chatId, message.id, [&](const ChatMessage &m) { return m.copyWith({.reactions = reactions}); });
}

// Without a `messageId` the body is an empty object. The unread counter drops to zero only after
// the server has taken the mark.
QCoro::Task<void> AppState::markRead(QString chatId, std::optional<QString> messageId)
{
    Json body = Json::object();
    if (messageId)
        body["messageId"] = toStd(*messageId);
    co_await request(QStringLiteral("POST"), QStringLiteral("/chats/") + pathSegment(chatId) + QStringLiteral("/read"), body);
    for (ChatModel &chat : m_chats)
        if (chat.id == chatId)
            chat = chat.copyWith({.unreadCount = 0});
    notify();
}

// The answer to the request is not read. What the bot replies arrives as a "bot.callback_answer"
// event, which `handleRealtimeEvent` passes on through `botAnswers`.
QCoro::Task<void> AppState::sendBotCallback(ChatMessage message, QString data)
{
    Json body = Json::object();
    body["data"] = toStd(data);
    co_await request(QStringLiteral("POST"), messagePath(message.id, QStringLiteral("/callback")), body);
}

} // namespace kestalunid
