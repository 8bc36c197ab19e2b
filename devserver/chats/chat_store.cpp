/*
 * Answers who belongs to a chat and how the chat looks to one member. Route handlers call
 * requireMember or membershipOf first to settle access, then use memberIds to address events and
 * chatJson to build the answer. Deleted chats keep their row, so membershipOf and chatJson filter
 * on deleted_at, while memberIds, directPeer and chatHasBot read member rows without that test.
 * Hiding is split between two columns of the member row: hidden controls whether the chat is
 * listed, and hidden_before cuts off older messages.
 */
#include "chat_store.h"

#include "users/user_views.h"

namespace kestalunid::devserver {

// The join drops chats marked deleted, so an unknown chat, a deleted one and one the user isn't in
// all give nullopt.
std::optional<Membership> membershipOf(Services &services, const QString &chatId, const QString &userId)
{
    auto row = services.db.one("SELECT c.type, m.role FROM members m JOIN chats c ON c.id = m.chat_id"
                               " WHERE m.chat_id = ? AND m.user_id = ? AND c.deleted_at IS NULL",
                               {chatId, userId});
    if (!row)
        return std::nullopt;
    return Membership{row->text(0), row->text(1)};
}

Membership requireMember(Services &services, const QString &chatId, const QString &userId)
{
    auto membership = membershipOf(services, chatId, userId);
    if (!membership)
        notFound(QStringLiteral("Чат не найден."));
    return *membership;
}

// No order is promised, and an unknown chat gives an empty list, not an error.
QStringList memberIds(Services &services, const QString &chatId)
{
    QStringList ids;
    for (const Row &row : services.db.query("SELECT user_id FROM members WHERE chat_id = ?", {chatId}))
        ids.append(row.text(0));
    return ids;
}

// Also empty when the direct chat has no other member row, so callers must test the result before
// using it.
QString directPeer(Services &services, const QString &chatId, const QString &userId)
{
    auto row = services.db.one("SELECT m.user_id FROM members m JOIN chats c ON c.id = m.chat_id"
                               " WHERE m.chat_id = ? AND c.type = 'direct' AND m.user_id <> ?",
                               {chatId, userId});
    return row ? row->text(0) : QString();
}

bool chatHasBot(Services &services, const QString &chatId)
{
    return services.db.one("SELECT 1 FROM members m JOIN users u ON u.id = m.user_id WHERE m.chat_id = ? AND u.is_bot = 1", {chatId})
        .has_value();
}

// Throws 404 unless the viewer has a member row in a live chat. Role, pin, archive and read times
// come from that row, so the result suits this viewer alone and mustn't be sent to other members.
Json chatJson(Services &services, const QString &chatId, const QString &viewerId)
{
    // Columns are read by position below, for example 10 for last_read_at, 11 for hidden_before
    // and 12 for the member count; a column added in the middle shifts them.
    auto row = services.db.one(
        "SELECT c.id, c.type, c.title, c.avatar_url, c.description, m.role, c.created_at, c.updated_at, m.archived_at,"
        " m.pinned_at, m.last_read_at, COALESCE(m.hidden_before, 0),"
        " (SELECT COUNT(*) FROM members x WHERE x.chat_id = c.id)"
        " FROM chats c JOIN members m ON m.chat_id = c.id AND m.user_id = ? WHERE c.id = ? AND c.deleted_at IS NULL",
        {viewerId, chatId});
    if (!row)
        notFound(QStringLiteral("Чат не найден."));
    const bool direct = row->text(1) == QLatin1String("direct");
    const std::int64_t hiddenBefore = row->integer(11);
    Json chat = Json::object();
    chat["id"] = str(row->text(0));
    chat["type"] = str(row->text(1));
    Json peer = nullptr;
    if (direct) {
        const QString peerId = directPeer(services, chatId, viewerId);
        if (!peerId.isEmpty())
            peer = userJson(services, peerId, viewerId);
    }
    // A direct chat borrows the other person's name and avatar. Without a peer it falls back to
    // the stored title, or to a general word when that is empty.
    if (direct && peer.is_object()) {
        chat["title"] = peer["displayName"];
        chat["avatarUrl"] = peer["avatarUrl"];
    } else {
        chat["title"] = str(row->text(2).isEmpty() ? QStringLiteral("Чат") : row->text(2));
        chat["avatarUrl"] = row->isNull(3) ? Json(nullptr) : Json(str(row->text(3)));
    }
    chat["description"] = str(row->text(4));
    chat["role"] = str(row->text(5));
    chat["peer"] = peer;
    chat["memberCount"] = row->integer(12);
    // A message must be newer than both times to count. With last_read_at 300 and hidden_before
    // 500, one created at 400 is skipped and one at 600 counts. The viewer's own, deleted and
    // individually hidden messages are left out.
    auto unread = services.db.one(
        "SELECT COUNT(*) FROM messages WHERE chat_id = ? AND created_at > ? AND created_at > ? AND sender_id <> ?"
        " AND deleted_at IS NULL AND id NOT IN (SELECT message_id FROM hidden_messages WHERE user_id = ?)",
        {chatId, qint64(row->integer(10)), qint64(hiddenBefore), viewerId, viewerId});
    chat["unreadCount"] = unread ? unread->integer(0) : 0;
    // Uses the same cut-off and hidden-message filter as the unread count, but ignores read state
    // and includes the viewer's own messages. If nothing remains, lastMessage is null.
    auto last = services.db.one(
        "SELECT id, sender_id, type, text, created_at FROM messages WHERE chat_id = ? AND deleted_at IS NULL AND created_at > ?"
        " AND id NOT IN (SELECT message_id FROM hidden_messages WHERE user_id = ?) ORDER BY created_at DESC LIMIT 1",
        {chatId, qint64(hiddenBefore), viewerId});
    if (last) {
        Json preview = Json::object();
        preview["id"] = str(last->text(0));
        preview["senderId"] = str(last->text(1));
        preview["type"] = str(last->text(2));
        preview["text"] = str(last->text(3));
        preview["createdAt"] = str(isoTime(last->integer(4)));
        preview["deleted"] = false;
        chat["lastMessage"] = preview;
    } else {
        chat["lastMessage"] = nullptr;
    }
    chat["createdAt"] = str(isoTime(row->integer(6)));
    chat["updatedAt"] = str(isoTime(row->integer(7)));
    chat["archivedAt"] = isoOrNull(row->optInteger(8));
    chat["pinnedAt"] = isoOrNull(row->optInteger(9));
    return chat;
}

// Leaves hidden_before alone, so a chat that reappears shows its members what came after they hid
// it, not the old history.
void touchChat(Services &services, const QString &chatId, std::int64_t at)
{
    services.db.exec("UPDATE chats SET updated_at = ? WHERE id = ?", {qint64(at), chatId});
    services.db.exec("UPDATE members SET hidden = 0 WHERE chat_id = ? AND hidden = 1", {chatId});
}

} // namespace kestalunid::devserver
