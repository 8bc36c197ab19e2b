#pragma once

// Messages: their JSON form as a member sees it, checks of what clients send, and the one
// way a new message enters a chat (stored, chat moved up, "message.created" to members).

#include "core/services.h"
#include "core/basics.h"

#include <QHash>

namespace kestalunid::devserver {

struct MessageRow {
    QString id;
    QString chatId;
    QString senderId;
    QString clientId;
    QString type;
    QString text;
    std::optional<QString> encryption;   // JSON text
    std::optional<QString> attachment;   // JSON text
    std::optional<QString> replyToId;
    std::optional<QString> forwardedFromId;
    std::optional<QString> replyMarkup;  // JSON text
    std::int64_t createdAt = 0;
    std::optional<std::int64_t> editedAt;
    std::optional<std::int64_t> deletedAt;
    std::optional<std::int64_t> pinnedAt;
};

// The columns that fromRow reads, in order, for "SELECT <kMessageColumns> FROM messages".
#define KESTALUNID_MESSAGE_COLUMNS "id, chat_id, sender_id, client_id, type, text, encryption, attachment, reply_to_id," \
    " forwarded_from_id, reply_markup, created_at, edited_at, deleted_at, pinned_at"

MessageRow messageFromRow(const Row &row);
std::optional<MessageRow> findMessage(Services &services, const QString &messageId);

// Renders messages for one viewer; caches senders and read marks across a page.
class MessageRenderer {
public:
    MessageRenderer(Services &services, QString viewerId) : m_services(services), m_viewerId(std::move(viewerId)) {}
    // `fresh`: a message just stored, which nobody has reacted to or read yet.
    Json render(const MessageRow &message, bool fresh = false);

private:
    const Json &sender(const QString &userId);
    Services &m_services;
    QString m_viewerId;
    QHash<QString, Json> m_senders;
    QHash<QString, std::vector<std::pair<QString, std::int64_t>>> m_readMarks;
};

// A new message as a client or a bot sends it.
struct NewMessage {
    QString chatId;
    QString senderId;
    QString clientId;
    QString type = QStringLiteral("text");
    QString text;
    std::optional<Json> encryption;
    std::optional<Json> attachment;
    std::optional<QString> replyToId;
    std::optional<QString> forwardedFromId;
    std::optional<Json> replyMarkup;
};

// Stores the message (the same client id twice yields the first copy), tells every member
// and answers the message as its sender sees it. `created` is false for a repeat.
Json postMessage(Services &services, const NewMessage &message, bool *created = nullptr);

// 400 unless `value` is a well-formed sealed-text object; returns its normalised form.
Json checkedEncryption(const Json &value);
// 400 unless `value` is a well-formed attachment object; returns its normalised form.
Json checkedAttachment(const Json &value);
// Reaction summary of a message for a viewer.
Json reactionSummary(Services &services, const QString &messageId, const QString &viewerId);

} // namespace kestalunid::devserver
