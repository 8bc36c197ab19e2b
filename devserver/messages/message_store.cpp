/*
 * Turns message rows into the JSON that clients receive, checks encryption and attachment objects
 * sent by clients, and stores new messages. Rows pass through messageFromRow into MessageRow, and
 * MessageRenderer adds the sender, reactions and readers as seen by one viewer. The checking
 * functions build a new object from the fields they know, so extra fields from a client are not
 * kept. postMessage ties this together: it recognises repeats, writes within a transaction,
 * renders the result and announces it to the chat.
 */
#include "message_store.h"

#include "chats/chat_store.h"
#include "realtime/realtime_hub.h"
#include "users/user_views.h"

#include <QRegularExpression>

#include <cmath>

namespace kestalunid::devserver {

namespace {

// An absent value and text that does not parse both become JSON null, so one bad stored value does
// not stop the message from being rendered.
Json parseStored(const std::optional<QString> &text)
{
    if (!text)
        return nullptr;
    Json value = parseJson(text->toUtf8());
    return value.is_discarded() ? Json(nullptr) : value;
}

// Binds a missing value as a string-typed SQL NULL, which keeps it distinct from an empty string.
QVariant nullableText(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant(QMetaType(QMetaType::QString));
}

QVariant nullableJson(const std::optional<Json> &value)
{
    return value ? QVariant(qstr(value->dump())) : QVariant(QMetaType(QMetaType::QString));
}

void requireBase64Text(const Json &object, const char *key, int bytes)
{
    requireBase64(object, key, bytes);
}

} // namespace

// Reads by position, so the indexes must follow the column order in KESTALUNID_MESSAGE_COLUMNS.
// Changing that list means changing this function and the timeline cursor, which reads column 11
// directly.
MessageRow messageFromRow(const Row &row)
{
    MessageRow m;
    m.id = row.text(0);
    m.chatId = row.text(1);
    m.senderId = row.text(2);
    m.clientId = row.text(3);
    m.type = row.text(4);
    m.text = row.text(5);
    m.encryption = row.optText(6);
    m.attachment = row.optText(7);
    m.replyToId = row.optText(8);
    m.forwardedFromId = row.optText(9);
    m.replyMarkup = row.optText(10);
    m.createdAt = row.integer(11);
    m.editedAt = row.optInteger(12);
    m.deletedAt = row.optInteger(13);
    m.pinnedAt = row.optInteger(14);
    return m;
}

// Deleted messages are returned as well; callers that must not show them test deletedAt
// themselves.
std::optional<MessageRow> findMessage(Services &services, const QString &messageId)
{
    auto row = services.db.one("SELECT " KESTALUNID_MESSAGE_COLUMNS " FROM messages WHERE id = ?", {messageId});
    if (!row)
        return std::nullopt;
    return messageFromRow(*row);
}

// Looks each user up once per renderer and keeps the result, including null for an unknown user. A
// page of 50 messages from two people therefore needs two lookups. The cached value was built for
// this viewer, so a renderer must not be shared between viewers.
const Json &MessageRenderer::sender(const QString &userId)
{
    auto it = m_senders.find(userId);
    if (it == m_senders.end()) {
        auto user = findUserJson(m_services, userId, m_viewerId);
        it = m_senders.insert(userId, user ? *user : Json(nullptr));
    }
    return *it;
}

Json MessageRenderer::render(const MessageRow &m, bool fresh)
{
    Json out = Json::object();
    out["id"] = str(m.id);
    out["clientId"] = str(m.clientId);
    out["chatId"] = str(m.chatId);
    out["senderId"] = str(m.senderId);
    out["type"] = str(m.type);
    out["text"] = str(m.text);
    out["encryption"] = parseStored(m.encryption);
    out["attachment"] = parseStored(m.attachment);
    out["replyToId"] = m.replyToId ? Json(str(*m.replyToId)) : Json(nullptr);
    out["forwardedFromId"] = m.forwardedFromId ? Json(str(*m.forwardedFromId)) : Json(nullptr);
    out["createdAt"] = str(isoTime(m.createdAt));
    out["editedAt"] = isoOrNull(m.editedAt);
    out["deletedAt"] = isoOrNull(m.deletedAt);
    out["pinnedAt"] = isoOrNull(m.pinnedAt);
    out["sender"] = sender(m.senderId);
    // A message that was just inserted has no reactions or other readers to report, so both
    // queries are skipped. Pass fresh only for such a message, since the lists come out empty
    // whatever the tables hold.
    if (fresh) {
        out["reactions"] = Json::array();
        out["readBy"] = Json::array();
        out["delivery"] = "sent";
        if (m.replyMarkup)
            out["replyMarkup"] = parseStored(m.replyMarkup);
        return out;
    }
    out["reactions"] = reactionSummary(m_services, m.id, m_viewerId);
    // The read marks of a chat are loaded at its first message and reused for the rest of the
    // page. Marks that change later are not seen by this renderer.
    auto marks = m_readMarks.find(m.chatId);
    if (marks == m_readMarks.end()) {
        std::vector<std::pair<QString, std::int64_t>> list;
        for (const Row &row : m_services.db.query("SELECT user_id, last_read_at FROM members WHERE chat_id = ?", {m.chatId}))
            list.emplace_back(row.text(0), row.integer(1));
        marks = m_readMarks.insert(m.chatId, std::move(list));
    }
    Json readBy = Json::array();
    for (const auto &[userId, readAt] : *marks)
        if (userId != m.senderId && readAt >= m.createdAt)
            readBy.push_back(str(userId));
    out["readBy"] = std::move(readBy);
    out["delivery"] = "sent";
    // Unlike attachment and encryption, which are sent as null when absent, this key appears only
    // when there is markup.
    if (m.replyMarkup)
        out["replyMarkup"] = parseStored(m.replyMarkup);
    return out;
}

Json reactionSummary(Services &services, const QString &messageId, const QString &viewerId)
{
    Json list = Json::array();
    // The comparison yields 0 or 1 for each row, so its MAX is 1 when the viewer is among those
    // who reacted. If users a and b chose one emoji and a chose another, viewer b gets count 2
    // with mine true, then count 1 with mine false. Groups are ordered by their earliest reaction.
    // The viewer id is bound first because its placeholder comes first.
    for (const Row &row : services.db.query("SELECT emoji, COUNT(*), MAX(user_id = ?), MIN(created_at) FROM reactions"
                                            " WHERE message_id = ? GROUP BY emoji ORDER BY MIN(created_at)",
                                            {viewerId, messageId})) {
        Json reaction = Json::object();
        reaction["emoji"] = str(row.text(0));
        reaction["count"] = row.integer(1);
        reaction["mine"] = row.integer(2) != 0;
        list.push_back(std::move(reaction));
    }
    return list;
}

// Version and algorithm may be left out and then take the only supported values, but keyVersion
// must be given and be at least 1.
Json checkedEncryption(const Json &value)
{
    if (!value.is_object())
        fail(400, QStringLiteral("Поле «encryption» должно быть объектом."));
    const auto version = optionalInteger(value, "version").value_or(1);
    const QString algorithm = optionalText(value, "algorithm").value_or(QStringLiteral("aes-256-gcm"));
    const auto keyVersion = optionalInteger(value, "keyVersion");
    if (version != 1 || algorithm != QLatin1String("aes-256-gcm") || !keyVersion || *keyVersion < 1)
        fail(400, QStringLiteral("Неподдерживаемый формат шифрования."));
    requireBase64Text(value, "nonce", 12);
    requireBase64Text(value, "mac", 16);
    const QString ciphertext = requireText(value, "ciphertext");
    // An empty ciphertext is allowed and skips the Base64 check, though the field itself is still
    // required.
    if (!ciphertext.isEmpty())
        requireBase64Text(value, "ciphertext", 0);
    Json out = Json::object();
    out["version"] = 1;
    out["algorithm"] = "aes-256-gcm";
    out["keyVersion"] = *keyVersion;
    // Reading a key that is absent from a const Json object is undefined behaviour, so these
    // copies rely on the required-field checks above.
    out["nonce"] = value["nonce"];
    out["ciphertext"] = value["ciphertext"];
    out["mac"] = value["mac"];
    return out;
}

namespace {

// The largest whole number every JSON reader keeps exactly (2^53 - 1).
constexpr double kMaxWholeNumber = 9007199254740991.0;

// The attachment's "size": a whole number from 0 to kMaxWholeNumber ("1e3" counts, "12.5" does not).
std::optional<std::int64_t> wholeSize(const Json &attachment)
{
    const auto size = attachment.find("size");
    if (size == attachment.end() || !size->is_number())
        return std::nullopt;
    const double value = size->get<double>();
    // The range is tested before any conversion, because casting a double that does not fit into a
    // 64-bit integer is undefined. The negated form also rejects NaN, for which both comparisons
    // are false.
    if (!(value >= 0 && value <= kMaxWholeNumber) || std::floor(value) != value)
        return std::nullopt;
    // A number written as 1e3 is parsed as floating point and cast to 1000; plain integers are
    // read directly.
    return size->is_number_float() ? std::int64_t(value) : size->get<std::int64_t>();
}

} // namespace

Json checkedAttachment(const Json &value)
{
    if (!value.is_object())
        fail(400, QStringLiteral("Поле «attachment» должно быть объектом."));
    // The address, name, type and size are mandatory. The length limits count UTF-16 units, as
    // QString does.
    const QString url = requireText(value, "url");
    if (!url.startsWith(QLatin1String("https://")) || url.size() > 2048)
        fail(400, QStringLiteral("Адрес вложения должен начинаться с https://."));
    const QString name = requireText(value, "name");
    const QString mimeType = requireText(value, "mimeType");
    if (name.isEmpty() || name.size() > 255 || mimeType.isEmpty() || mimeType.size() > 127)
        fail(400, QStringLiteral("Некорректное имя или тип вложения."));
    const auto size = wholeSize(value);
    if (!size)
        fail(400, QStringLiteral("Поле «size» вложения должно быть неотрицательным целым числом."));
    Json out = Json::object();
    out["url"] = str(url);
    out["name"] = str(name);
    out["mimeType"] = str(mimeType);
    out["size"] = *size;
    for (const char *key : {"durationMs", "width", "height"}) {
        // These fields are optional, and null is treated like a missing field and left out of the
        // result.
        auto it = value.find(key);
        if (it == value.end() || it->is_null())
            continue;
        if (!it->is_number() || it->get<double>() < 0 || it->get<double>() > kMaxWholeNumber)
            fail(400, QStringLiteral("Поле «%1» вложения должно быть неотрицательным числом.").arg(QLatin1String(key)));
        // Fractions are accepted here, unlike in size, and are cut off: a duration of 12.7 is
        // stored as 12.
        out[key] = std::int64_t(it->get<double>());
    }
    if (auto enc = value.find("encryption"); enc != value.end() && !enc->is_null()) {
        if (!enc->is_object())
            fail(400, QStringLiteral("Поле «encryption» вложения должно быть объектом."));
        Json sealed = Json::object();
        // Version and algorithm are written as fixed values and not taken from the request. The
        // key version and the text fields below must be supplied.
        sealed["version"] = 1;
        sealed["algorithm"] = "aes-256-gcm";
        const auto keyVersion = optionalInteger(*enc, "keyVersion");
        if (!keyVersion || *keyVersion < 1)
            fail(400, QStringLiteral("Неподдерживаемый формат шифрования вложения."));
        sealed["keyVersion"] = *keyVersion;
        for (const char *key : {"fileId", "nonce", "mac", "metadataNonce", "metadataCiphertext", "metadataMac"})
            sealed[key] = str(requireText(*enc, key));
        out["encryption"] = std::move(sealed);
    }
    return out;
}

// Stores a message and tells the chat about it. It does not check membership, blocks or field
// contents; send and forward do that before calling.
Json postMessage(Services &s, const NewMessage &message, bool *created)
{
    // The chat, sender and clientId together identify a send. When a client repeats a request
    // after losing the answer, it gets the stored message back, with no second row and no second
    // event. This path uses the full rendering, because reactions and readers may have been added
    // since.
    if (auto existing = s.db.one("SELECT " KESTALUNID_MESSAGE_COLUMNS " FROM messages WHERE chat_id = ? AND sender_id = ? AND client_id = ?",
                                 {message.chatId, message.senderId, message.clientId})) {
        if (created)
            *created = false;
        return MessageRenderer(s, message.senderId).render(messageFromRow(*existing));
    }
    MessageRow row;
    row.id = newId("m_");
    row.chatId = message.chatId;
    row.senderId = message.senderId;
    row.clientId = message.clientId;
    row.type = message.type;
    row.text = message.text;
    row.encryption = message.encryption ? std::optional(qstr(message.encryption->dump())) : std::nullopt;
    row.attachment = message.attachment ? std::optional(qstr(message.attachment->dump())) : std::nullopt;
    row.replyToId = message.replyToId;
    row.forwardedFromId = message.forwardedFromId;
    row.replyMarkup = message.replyMarkup ? std::optional(qstr(message.replyMarkup->dump())) : std::nullopt;
    row.createdAt = nowMicros();
    {
        // The message, the sender's read mark and the chat's time are written together, so a
        // failure in one does not leave the others in place. The inner block closes the
        // transaction before anything is announced.
        Database::Transaction transaction(s.db);
        s.db.exec("INSERT INTO messages (id, chat_id, sender_id, client_id, type, text, encryption, attachment, reply_to_id,"
                  " forwarded_from_id, reply_markup, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  {row.id, row.chatId, row.senderId, row.clientId, row.type, row.text, nullableJson(message.encryption),
                   nullableJson(message.attachment), nullableText(row.replyToId), nullableText(row.forwardedFromId),
                   nullableJson(message.replyMarkup), qint64(row.createdAt)});
        // The sender has read everything up to their own message.
        s.db.exec("UPDATE members SET last_read_at = ? WHERE chat_id = ? AND user_id = ?", {qint64(row.createdAt), row.chatId, row.senderId});
        touchChat(s, row.chatId, row.createdAt);
        transaction.commit();
    }
    if (created)
        *created = true;
    // Rendered and sent only after the commit, so clients do not hear of a message that was never
    // stored. The same JSON goes to the members and back to the caller.
    const Json rendered = MessageRenderer(s, row.senderId).render(row, true);
    Json event = eventOf("message.created");
    event["chatId"] = str(row.chatId);
    event["message"] = rendered;
    s.hub->sendToUsers(memberIds(s, row.chatId), event);
    return rendered;
}

} // namespace kestalunid::devserver
