/*
 * Builds the records of users, messages, chats and calls from JSON and writes them back. Reading
 * nests downward: a message reads its attachment and sender through the fromJson of those records.
 * A FormatError from such a nested read passes through the outer one, so no half-filled record is
 * returned. The toJson methods repeat the key names, which therefore have to change on both sides
 * together.
 */
#include "models.h"

namespace kestalunid {

using namespace json;

namespace {

template <typename Record>
QList<Record> optionalRecordList(const Json &object, const char *key)
{
    // A missing key and null both mean an empty list. Any other value goes to readRecordList,
    // which also gets the key.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    return readRecordList<Record>(*it, key);
}

// "displayName" if present, else "username" if present, else the fallback.
QString nameOf(const Json &object, const QString &fallback)
{
    // An empty displayName counts as present: with "" there and "ann" as the username, the result
    // is "", not "ann". Null is treated as missing.
    if (auto name = optionalText(object, "displayName"))
        return *name;
    if (auto username = optionalText(object, "username"))
        return *username;
    return fallback;
}

} // namespace

// ChatMessage::toJson writes these words and readDelivery reads them, so the two have to agree.
// Sent leaves the switch and shares the last return with any value outside the enum.
QString deliveryStateName(DeliveryState state)
{
    switch (state) {
    case DeliveryState::Sending: return QStringLiteral("sending");
    case DeliveryState::Failed: return QStringLiteral("failed");
    case DeliveryState::Sent: break;
    }
    return QStringLiteral("sent");
}

// PublicUser

PublicUser PublicUser::fromJson(const Json &j)
{
    PublicUser user;
    // Only the id is required. The other texts fall back to empty or absent, but a value of the
    // wrong type still throws.
    user.id = requireText(j, "id");
    user.username = textOr(j, "username", {});
    user.displayName = nameOf(j, {});
    user.avatarUrl = optionalText(j, "avatarUrl");
    user.bio = textOr(j, "bio", {});
    // The flags take only JSON true: 1, "true" and null all read as false and do not throw.
    user.online = trueOnly(j, "online");
    user.isContact = trueOnly(j, "isContact");
    user.blocked = trueOnly(j, "blocked");
    user.isBot = trueOnly(j, "isBot");
    user.role = optionalText(j, "role");
    user.lastSeenAt = optionalTime(j, "lastSeenAt");
    return user;
}

// Stands in for a user known only by id, as when ChatMessage::fromJson finds no sender object; the
// other fields keep their defaults.
PublicUser PublicUser::placeholder(const QString &id)
{
    PublicUser user;
    user.id = id;
    return user;
}

Json PublicUser::toJson() const
{
    return Json{{"id", toStd(id)},
                {"username", toStd(username)},
                {"displayName", toStd(displayName)},
                {"avatarUrl", text(avatarUrl)},
                {"bio", toStd(bio)},
                {"online", online},
                {"isContact", isContact},
                {"blocked", blocked},
                {"isBot", isBot},
                {"role", text(role)},
                {"lastSeenAt", time(lastSeenAt)}};
}

PublicUser PublicUser::copyWith(const Changes &changes) const
{
    PublicUser copy = *this;
    if (changes.online)
        copy.online = *changes.online;
    if (changes.isContact)
        copy.isContact = *changes.isContact;
    // An unset field means "keep", so this cannot clear the time, only replace it.
    if (changes.lastSeenAt)
        copy.lastSeenAt = changes.lastSeenAt;
    return copy;
}

// AttachmentEncryption

AttachmentEncryption AttachmentEncryption::fromJson(const Json &j)
{
    AttachmentEncryption e;
    // All parts are required, so an attachment with one of them missing makes the whole message
    // fail to read. The key version must be a JSON integer: 2 passes, 2.0 throws.
    e.keyVersion = requireInteger(j, "keyVersion");
    e.fileId = requireText(j, "fileId");
    e.nonce = requireText(j, "nonce");
    e.mac = requireText(j, "mac");
    e.metadataNonce = requireText(j, "metadataNonce");
    e.metadataCiphertext = requireText(j, "metadataCiphertext");
    e.metadataMac = requireText(j, "metadataMac");
    return e;
}

Json AttachmentEncryption::toJson() const
{
    // version and algorithm are constants of the written form; they are not fields, and fromJson
    // does not look at them.
    return Json{{"version", 1},
                {"algorithm", "aes-256-gcm"},
                {"keyVersion", keyVersion},
                {"fileId", toStd(fileId)},
                {"nonce", toStd(nonce)},
                {"mac", toStd(mac)},
                {"metadataNonce", toStd(metadataNonce)},
                {"metadataCiphertext", toStd(metadataCiphertext)},
                {"metadataMac", toStd(metadataMac)}};
}

// MessageAttachment

MessageAttachment MessageAttachment::fromJson(const Json &j)
{
    MessageAttachment a;
    a.url = requireText(j, "url");
    a.name = requireText(j, "name");
    a.mimeType = requireText(j, "mimeType");
    a.size = requireNumber(j, "size");
    a.durationMs = optionalNumber(j, "durationMs");
    a.width = optionalNumber(j, "width");
    a.height = optionalNumber(j, "height");
    // A missing, null or non-object value leaves the attachment without encryption data, and
    // toWireJson then writes the plain form.
    if (const Json *enc = objectOrNull(j, "encryption"))
        a.encryption = AttachmentEncryption::fromJson(*enc);
    return a;
}

Json MessageAttachment::toJson() const
{
    Json j{{"url", toStd(url)}, {"name", toStd(name)}, {"mimeType", toStd(mimeType)}, {"size", size}};
    // Absent numbers are left out here, not written as null; optionalNumber reads both forms the
    // same way.
    if (durationMs)
        j["durationMs"] = *durationMs;
    if (width)
        j["width"] = *width;
    if (height)
        j["height"] = *height;
    if (encryption)
        j["encryption"] = encryption->toJson();
    return j;
}

Json MessageAttachment::toWireJson() const
{
    if (!encryption)
        return toJson();
    // For an encrypted attachment the real name and type are replaced, and duration, width and
    // height are left out; url and size go as they are. A fileId of "f1" gives the name
    // "encrypted-f1.bin". A key added to toJson does not appear here by itself.
    return Json{{"url", toStd(url)},
                {"name", toStd(QStringLiteral("encrypted-") + encryption->fileId + QStringLiteral(".bin"))},
                {"mimeType", "application/octet-stream"},
                {"size", size},
                {"encryption", encryption->toJson()}};
}

// MessageEncryption

MessageEncryption MessageEncryption::fromJson(const Json &j)
{
    MessageEncryption e;
    // Version and algorithm have defaults for documents without them; the fields that follow have
    // none and throw when missing.
    e.version = integerOr(j, "version", 1);
    e.algorithm = textOr(j, "algorithm", QStringLiteral("aes-256-gcm"));
    e.keyVersion = requireInteger(j, "keyVersion");
    e.nonce = requireText(j, "nonce");
    e.ciphertext = requireText(j, "ciphertext");
    e.mac = requireText(j, "mac");
    return e;
}

Json MessageEncryption::toJson() const
{
    return Json{{"version", version},
                {"algorithm", toStd(algorithm)},
                {"keyVersion", keyVersion},
                {"nonce", toStd(nonce)},
                {"ciphertext", toStd(ciphertext)},
                {"mac", toStd(mac)}};
}

// InlineBotButton, MessageReaction

InlineBotButton InlineBotButton::fromJson(const Json &j)
{
    // Filled by position, so the order must follow the declaration of the fields. The last two
    // values have the same type, and swapping them would still compile.
    return InlineBotButton{textOr(j, "text", {}), optionalText(j, "callbackData"), optionalText(j, "url")};
}

Json InlineBotButton::toJson() const
{
    Json j{{"text", toStd(text)}};
    if (callbackData)
        j["callbackData"] = toStd(*callbackData);
    if (url)
        j["url"] = toStd(*url);
    return j;
}

MessageReaction MessageReaction::fromJson(const Json &j)
{
    return MessageReaction{requireText(j, "emoji"), requireNumber(j, "count"), trueOnly(j, "mine")};
}

Json MessageReaction::toJson() const
{
    return Json{{"emoji", toStd(emoji)}, {"count", count}, {"mine", mine}};
}

// ChatMessage

namespace {

InlineKeyboard readKeyboard(const Json &message)
{
    InlineKeyboard keyboard;
    // The path is replyMarkup, then inlineKeyboard, then rows of buttons. If either key is missing
    // or null there is no keyboard; a non-array under inlineKeyboard throws.
    const Json *markup = objectOrNull(message, "replyMarkup");
    if (!markup)
        return keyboard;
    const auto rows = markup->find("inlineKeyboard");
    if (rows == markup->end() || rows->is_null())
        return keyboard;
    if (!rows->is_array())
        throw FormatError(QStringLiteral("Неверный формат ответа: поле «inlineKeyboard» должно быть списком."));
    for (const Json &row : *rows)
        keyboard.append(readRecordList<InlineBotButton>(row, "inlineKeyboard"));
    return keyboard;
}

DeliveryState readDelivery(const Json &message)
{
    const auto it = message.find("delivery");
    // The type test comes first because get_ref throws on anything but a string. A missing or
    // unknown word ends as Sent, so a message without this key counts as sent.
    if (it != message.end() && it->is_string()) {
        const std::string &name = it->get_ref<const std::string &>();
        if (name == "sending")
            return DeliveryState::Sending;
        if (name == "failed")
            return DeliveryState::Failed;
    }
    return DeliveryState::Sent;
}

} // namespace

ChatMessage ChatMessage::fromJson(const Json &j)
{
    ChatMessage m;
    m.id = requireText(j, "id");
    // Needs m.id, so the id is read first. A message without a clientId uses its id for both.
    m.clientId = textOr(j, "clientId", m.id);
    m.chatId = requireText(j, "chatId");
    m.senderId = requireText(j, "senderId");
    m.type = textOr(j, "type", QStringLiteral("text"));
    m.text = textOr(j, "text", {});
    if (const Json *attachment = objectOrNull(j, "attachment"))
        m.attachment = MessageAttachment::fromJson(*attachment);
    m.replyToId = optionalText(j, "replyToId");
    m.forwardedFromId = optionalText(j, "forwardedFromId");
    m.createdAt = requireTime(j, "createdAt");
    m.editedAt = optionalTime(j, "editedAt");
    m.deletedAt = optionalTime(j, "deletedAt");
    m.pinnedAt = optionalTime(j, "pinnedAt");
    const Json *sender = objectOrNull(j, "sender");
    // Depends on order as well: senderId is already read and serves as the placeholder's id, so
    // the sender has an id either way.
    m.sender = sender ? PublicUser::fromJson(*sender) : PublicUser::placeholder(m.senderId);
    m.reactions = optionalRecordList<MessageReaction>(j, "reactions");
    m.readBy = textListOr(j, "readBy");
    m.delivery = readDelivery(j);
    m.inlineKeyboard = readKeyboard(j);
    if (const Json *encryption = objectOrNull(j, "encryption"))
        m.encryption = MessageEncryption::fromJson(*encryption);
    return m;
}

Json ChatMessage::toJson() const
{
    // Json::array() and not a plain Json, which would be null: with no readers the key then holds
    // [].
    Json readers = Json::array();
    for (const QString &reader : readBy)
        readers.push_back(toStd(reader));
    // The `text` field hides the function of that name inside this class, hence json::text for the
    // optional ids. time() has no such clash.
    Json j{{"id", toStd(id)},
           {"clientId", toStd(clientId)},
           {"chatId", toStd(chatId)},
           {"senderId", toStd(senderId)},
           {"type", toStd(type)},
           {"text", toStd(text)},
           {"encryption", encryption ? encryption->toJson() : Json(nullptr)},
           {"attachment", attachment ? attachment->toJson() : Json(nullptr)},
           {"replyToId", json::text(replyToId)},
           {"forwardedFromId", json::text(forwardedFromId)},
           {"createdAt", toStd(createdAt.toIsoString())},
           {"editedAt", time(editedAt)},
           {"deletedAt", time(deletedAt)},
           {"pinnedAt", time(pinnedAt)},
           {"sender", sender.toJson()},
           {"reactions", writeRecordList(reactions)},
           {"readBy", readers},
           {"delivery", toStd(deliveryStateName(delivery))}};
    // The key is written only when there are rows, nested as readKeyboard expects them.
    if (!inlineKeyboard.isEmpty()) {
        Json rows = Json::array();
        for (const auto &row : inlineKeyboard)
            rows.push_back(writeRecordList(row));
        j["replyMarkup"] = Json{{"inlineKeyboard", rows}};
    }
    return j;
}

ChatMessage ChatMessage::copyWith(const Changes &c) const
{
    ChatMessage copy = *this;
    if (c.text)
        copy.text = *c.text;
    if (c.attachment)
        copy.attachment = c.attachment;
    if (c.editedAt)
        copy.editedAt = c.editedAt;
    if (c.pinnedAt)
        copy.pinnedAt = c.pinnedAt;
    // An unset pinnedAt already means "keep", so unpinning needs its own flag. It comes after the
    // assignment and wins when both are given.
    if (c.clearPinned)
        copy.pinnedAt.reset();
    if (c.reactions)
        copy.reactions = *c.reactions;
    if (c.readBy)
        copy.readBy = *c.readBy;
    if (c.delivery)
        copy.delivery = *c.delivery;
    if (c.encryption)
        copy.encryption = c.encryption;
    return copy;
}

// LastMessage, ChatModel

LastMessage LastMessage::fromJson(const Json &j)
{
    LastMessage m;
    m.id = requireText(j, "id");
    m.senderId = requireText(j, "senderId");
    // Required here, while ChatMessage::fromJson takes a missing type as "text".
    m.type = requireText(j, "type");
    m.text = textOr(j, "text", {});
    m.createdAt = requireTime(j, "createdAt");
    m.deleted = trueOnly(j, "deleted");
    return m;
}

Json LastMessage::toJson() const
{
    return Json{{"id", toStd(id)},
                {"senderId", toStd(senderId)},
                {"type", toStd(type)},
                {"text", toStd(text)},
                {"createdAt", toStd(createdAt.toIsoString())},
                {"deleted", deleted}};
}

ChatModel ChatModel::fromJson(const Json &j)
{
    ChatModel c;
    c.id = requireText(j, "id");
    c.type = requireText(j, "type");
    // The default is for a missing or null title; an empty one is kept as it is.
    c.title = textOr(j, "title", QStringLiteral("Чат"));
    c.avatarUrl = optionalText(j, "avatarUrl");
    c.description = textOr(j, "description", {});
    c.role = textOr(j, "role", QStringLiteral("member"));
    if (const Json *peer = objectOrNull(j, "peer"))
        c.peer = PublicUser::fromJson(*peer);
    c.memberCount = numberOr(j, "memberCount", 0);
    c.unreadCount = numberOr(j, "unreadCount", 0);
    if (const Json *last = objectOrNull(j, "lastMessage"))
        c.lastMessage = LastMessage::fromJson(*last);
    c.createdAt = requireTime(j, "createdAt");
    c.updatedAt = requireTime(j, "updatedAt");
    c.archivedAt = optionalTime(j, "archivedAt");
    c.pinnedAt = optionalTime(j, "pinnedAt");
    return c;
}

Json ChatModel::toJson() const
{
    return Json{{"id", toStd(id)},
                {"type", toStd(type)},
                {"title", toStd(title)},
                {"avatarUrl", text(avatarUrl)},
                {"description", toStd(description)},
                {"role", toStd(role)},
                {"peer", peer ? peer->toJson() : Json(nullptr)},
                {"memberCount", memberCount},
                {"unreadCount", unreadCount},
                {"lastMessage", lastMessage ? lastMessage->toJson() : Json(nullptr)},
                {"createdAt", toStd(createdAt.toIsoString())},
                {"updatedAt", toStd(updatedAt.toIsoString())},
                {"archivedAt", time(archivedAt)},
                {"pinnedAt", time(pinnedAt)}};
}

ChatModel ChatModel::copyWith(const Changes &changes) const
{
    ChatModel copy = *this;
    if (changes.peer)
        copy.peer = changes.peer;
    // The test is for presence, not for the value, so a given 0 is applied and resets the count.
    if (changes.unreadCount)
        copy.unreadCount = *changes.unreadCount;
    return copy;
}

// CallParticipant, CallModel

CallParticipant CallParticipant::fromJson(const Json &j)
{
    CallParticipant p;
    p.userId = requireText(j, "userId");
    p.state = requireText(j, "state");
    // The fallback word appears only when both names are missing or null; username is read again
    // on its own and stays empty then.
    p.displayName = nameOf(j, QStringLiteral("Пользователь"));
    p.username = textOr(j, "username", {});
    p.avatarUrl = optionalText(j, "avatarUrl");
    p.joinedAt = optionalTime(j, "joinedAt");
    p.leftAt = optionalTime(j, "leftAt");
    return p;
}

Json CallParticipant::toJson() const
{
    return Json{{"userId", toStd(userId)},
                {"state", toStd(state)},
                {"displayName", toStd(displayName)},
                {"username", toStd(username)},
                {"avatarUrl", text(avatarUrl)},
                {"joinedAt", time(joinedAt)},
                {"leftAt", time(leftAt)}};
}

CallModel CallModel::fromJson(const Json &j)
{
    CallModel c;
    c.id = requireText(j, "id");
    c.chatId = requireText(j, "chatId");
    c.initiatedBy = requireText(j, "initiatedBy");
    // Kind and status stay plain text, so an unknown word is kept and written back unchanged
    // instead of failing the call.
    c.kind = requireText(j, "kind");
    c.status = requireText(j, "status");
    // With this default a call that names no chat type takes the participant branch of titleFor.
    c.chatType = textOr(j, "chatType", QStringLiteral("direct"));
    c.chatTitle = optionalText(j, "chatTitle");
    c.createdAt = requireTime(j, "createdAt");
    c.answeredAt = optionalTime(j, "answeredAt");
    c.endedAt = optionalTime(j, "endedAt");
    c.endedReason = optionalText(j, "endedReason");
    c.participants = optionalRecordList<CallParticipant>(j, "participants");
    return c;
}

Json CallModel::toJson() const
{
    return Json{{"id", toStd(id)},
                {"chatId", toStd(chatId)},
                {"initiatedBy", toStd(initiatedBy)},
                {"kind", toStd(kind)},
                {"status", toStd(status)},
                {"chatType", toStd(chatType)},
                {"chatTitle", text(chatTitle)},
                {"createdAt", toStd(createdAt.toIsoString())},
                {"answeredAt", time(answeredAt)},
                {"endedAt", time(endedAt)},
                {"endedReason", text(endedReason)},
                {"participants", writeRecordList(participants)}};
}

bool CallModel::finished() const
{
    // Only these three words end a call. endedAt is not consulted, and an unknown status counts as
    // not finished.
    return status == QLatin1String("ended") || status == QLatin1String("declined") || status == QLatin1String("missed");
}

QString CallModel::titleFor(const QString &userId) const
{
    if (chatType == QLatin1String("group"))
        return chatTitle.value_or(QStringLiteral("Групповой звонок"));
    // The first participant in list order who is not `userId` gives the name: for u1, u2, u3 and
    // userId u1 that is u2. With nobody else in the list, the general word below is used.
    for (const CallParticipant &p : participants)
        if (p.userId != userId)
            return p.displayName;
    return QStringLiteral("Звонок");
}

std::optional<QString> CallModel::avatarFor(const QString &userId) const
{
    // The same search as in titleFor, but without a group case. It stops at the first other
    // participant even when that one has no avatar, and gives nullopt then.
    for (const CallParticipant &p : participants)
        if (p.userId != userId)
            return p.avatarUrl;
    return std::nullopt;
}

} // namespace kestalunid
