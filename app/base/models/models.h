/*
 * Defines plain value records that travel between JSON and the rest of the client. Each record has
 * a static fromJson for reading and a toJson for writing, and compares member by member, so a
 * field added to a struct joins the comparison by itself but has to be added to its reader and
 * writer by hand. Records nest: a chat holds its peer and last message, a call its participants.
 * The two templates at the end apply a record's own reader or writer across a list.
 */
#pragma once

// The records every part of the client shares: read from the server's JSON, shown by the
// screens, stored in the offline cache. They are values; a change builds a new record.

#include "base/json/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kestalunid {

// Sending and Failed have to be set explicitly, because a ChatMessage starts out as Sent.
enum class DeliveryState { Sending, Sent, Failed };
QString deliveryStateName(DeliveryState state);

struct PublicUser {
    QString id;
    QString username;
    QString displayName;
    std::optional<QString> avatarUrl;
    QString bio;
    // The call code reads this flag through AppStateCallChannel::isOnline: a call whose peers all
    // went silent goes on while one of them is still online.
    bool online = false;
    bool isContact = false;
    bool blocked = false;
    bool isBot = false;
    std::optional<QString> role;
    std::optional<Timestamp> lastSeenAt;

    static PublicUser fromJson(const Json &json);
    // The stand-in for a sender the server did not describe.
    static PublicUser placeholder(const QString &id);
    Json toJson() const;
    // An empty optional means that no new value is given, so online = false differs from online
    // left out. It also means lastSeenAt can be replaced through this struct but not emptied.
    struct Changes {
        std::optional<bool> online;
        std::optional<bool> isContact;
        std::optional<Timestamp> lastSeenAt;
    };
    PublicUser copyWith(const Changes &changes) const;
    bool operator==(const PublicUser &) const = default;
};

struct AttachmentEncryption {
    qint64 keyVersion = 0;
    QString fileId;
    QString nonce;
    QString mac;
    QString metadataNonce;
    QString metadataCiphertext;
    QString metadataMac;

    static AttachmentEncryption fromJson(const Json &json);
    Json toJson() const;
    bool operator==(const AttachmentEncryption &) const = default;
};

struct MessageAttachment {
    QString url;
    QString name;
    QString mimeType;
    qint64 size = 0;
    // Duration, width and height are optional so that an unknown value is not mistaken for a real
    // zero.
    std::optional<qint64> durationMs;
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<AttachmentEncryption> encryption;

    static MessageAttachment fromJson(const Json &json);
    Json toJson() const;
    // The form sent in a new message: a sealed file travels under a neutral name and type.
    Json toWireJson() const;
    bool operator==(const MessageAttachment &) const = default;
};

struct MessageEncryption {
    qint64 version = 1;
    QString algorithm = QStringLiteral("aes-256-gcm");
    qint64 keyVersion = 0;
    QString nonce;
    QString ciphertext;
    QString mac;

    static MessageEncryption fromJson(const Json &json);
    Json toJson() const;
    bool operator==(const MessageEncryption &) const = default;
};

struct InlineBotButton {
    QString text;
    // The type allows either, both or neither of callbackData and url, so code handling a press
    // has to test each before using it.
    std::optional<QString> callbackData;
    std::optional<QString> url;

    static InlineBotButton fromJson(const Json &json);
    Json toJson() const;
    bool operator==(const InlineBotButton &) const = default;
};

struct MessageReaction {
    QString emoji;
    qint64 count = 0;
    bool mine = false;

    static MessageReaction fromJson(const Json &json);
    Json toJson() const;
    bool operator==(const MessageReaction &) const = default;
};

using InlineKeyboard = QList<QList<InlineBotButton>>;

struct ChatMessage {
    QString id;
    QString clientId;
    QString chatId;
    QString senderId;
    QString type = QStringLiteral("text");
    QString text;
    std::optional<MessageAttachment> attachment;
    std::optional<QString> replyToId;
    std::optional<QString> forwardedFromId;
    Timestamp createdAt;
    std::optional<Timestamp> editedAt;
    std::optional<Timestamp> deletedAt;
    std::optional<Timestamp> pinnedAt;
    PublicUser sender;
    QList<MessageReaction> reactions;
    QStringList readBy;
    // A message built without naming a state counts as delivered; code that creates an outgoing
    // one must set Sending itself.
    DeliveryState delivery = DeliveryState::Sent;
    InlineKeyboard inlineKeyboard;
    std::optional<MessageEncryption> encryption;

    static ChatMessage fromJson(const Json &json);
    Json toJson() const;

    // The ids, the sender and createdAt are not listed, so a copy made through these changes
    // cannot be given another identity or place in time.
    struct Changes {
        std::optional<QString> text;
        std::optional<MessageAttachment> attachment;
        std::optional<Timestamp> editedAt;
        std::optional<Timestamp> pinnedAt;
        // An empty pinnedAt already means that no new value is given, so unpinning needs a flag of
        // its own.
        bool clearPinned = false;
        std::optional<QList<MessageReaction>> reactions;
        std::optional<QStringList> readBy;
        std::optional<DeliveryState> delivery;
        std::optional<MessageEncryption> encryption;
    };
    ChatMessage copyWith(const Changes &changes) const;
    bool operator==(const ChatMessage &) const = default;
};

struct LastMessage {
    QString id;
    QString senderId;
    QString type;
    QString text;
    Timestamp createdAt;
    bool deleted = false;

    static LastMessage fromJson(const Json &json);
    Json toJson() const;
    bool operator==(const LastMessage &) const = default;
};

struct ChatModel {
    QString id;
    QString type;
    QString title = QStringLiteral("Чат");
    std::optional<QString> avatarUrl;
    QString description;
    QString role = QStringLiteral("member");
    // Empty when the chat has no single partner on record; presence lookups skip such chats.
    std::optional<PublicUser> peer;
    qint64 memberCount = 0;
    qint64 unreadCount = 0;
    std::optional<LastMessage> lastMessage;
    Timestamp createdAt;
    Timestamp updatedAt;
    std::optional<Timestamp> archivedAt;
    std::optional<Timestamp> pinnedAt;

    static ChatModel fromJson(const Json &json);
    Json toJson() const;
    struct Changes {
        std::optional<PublicUser> peer;
        // Zero is a real value here and marks the chat as read, while an empty optional brings no
        // new count.
        std::optional<qint64> unreadCount;
    };
    ChatModel copyWith(const Changes &changes) const;
    bool operator==(const ChatModel &) const = default;
};

struct CallParticipant {
    // The call engine compares these ids as strings to decide which side makes the offer, so both
    // clients must see the same id for a user.
    QString userId;
    // Compared as exact text: CallSession connects only to participants whose state is "joined".
    QString state;
    QString displayName;
    QString username;
    std::optional<QString> avatarUrl;
    std::optional<Timestamp> joinedAt;
    std::optional<Timestamp> leftAt;

    static CallParticipant fromJson(const Json &json);
    Json toJson() const;
    bool operator==(const CallParticipant &) const = default;
};

struct CallModel {
    QString id;
    QString chatId;
    QString initiatedBy;
    QString kind;
    QString status;
    QString chatType = QStringLiteral("direct");
    std::optional<QString> chatTitle;
    Timestamp createdAt;
    // While this is empty a call that no longer rings is shown as connecting; once set, it is the
    // zero point of the call's clock.
    std::optional<Timestamp> answeredAt;
    std::optional<Timestamp> endedAt;
    std::optional<QString> endedReason;
    QList<CallParticipant> participants;

    static CallModel fromJson(const Json &json);
    Json toJson() const;
    bool finished() const;
    QString titleFor(const QString &userId) const;
    std::optional<QString> avatarFor(const QString &userId) const;
    bool operator==(const CallModel &) const = default;
};

// Reads every element of a JSON list with the record's reader; a non-object element or a
// value that is not a list fails the whole reading.
template <typename Record>
QList<Record> readRecordList(const Json &list, const char *what)
{
    // Null is not an array either, so a caller for whom the list may be missing has to test for
    // that first. An empty array passes and gives an empty list.
    if (!list.is_array())
        throw FormatError(QStringLiteral("Неверный формат ответа: %1 должен быть списком.").arg(QString::fromUtf8(what)));
    QList<Record> records;
    records.reserve(static_cast<qsizetype>(list.size()));
    // The first bad element throws and the records read so far are dropped, so a caller gets the
    // whole list or none of it.
    for (const Json &element : list)
        records.append(Record::fromJson(json::requireObject(element, what)));
    return records;
}

// Takes any range whose elements have toJson.
template <typename Records>
Json writeRecordList(const Records &records)
{
    // Started as an array because a default Json is null: with no records the result must be [],
    // which readRecordList accepts, and not null, which it rejects.
    Json list = Json::array();
    for (const auto &record : records)
        list.push_back(record.toJson());
    return list;
}

} // namespace kestalunid
