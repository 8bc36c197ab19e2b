/*
 * Carries out chat requests against the database and tells the affected users about the result. A
 * handler takes the caller from the call, checks membership and role through chat_store, changes
 * rows, sends events through the hub and answers with JSON, often the chat rebuilt by chatJson. A
 * failed check leaves by exception through fail, notFound or forbidden, so the lines after it can
 * rely on what it tested. Events follow the write they report, so a client that reloads on one
 * finds the new state. Removing a chat from one user's list and deleting it for the whole group
 * are separate paths: the first flags a member row, the second marks the chat row and drops its
 * members.
 */
#include "chat_routes.h"

#include "chat_store.h"
#include "realtime/realtime_hub.h"
#include "users/user_views.h"

namespace kestalunid::devserver {

namespace {

// Counts the owner too, so a new group takes at most 499 other members.
constexpr int kMaxGroupMembers = 500;

// The event is sent without naming a chat, so a receiver has to reload its chats to learn what
// differs.
void changed(Services &s, const QStringList &users)
{
    s.hub->sendToUsers(users, eventOf("chat.changed"));
}

// Unlike chat.changed this names the chat, because the user can no longer find it by reloading the
// list: the member row is gone or hidden by the time this is sent.
void removedFor(Services &s, const QString &userId, const QString &chatId)
{
    Json event = eventOf("chat.removed");
    event["chatId"] = str(chatId);
    s.hub->sendToUser(userId, event);
}

// A missing or empty parameter reads as false. The match is exact, so "TRUE" or "yes" is answered
// with 400 instead of being taken for either value. No return is needed at the end because fail
// throws.
bool flagOf(const Call &call, const char *name)
{
    const QString text = call.request.queryValue(QString::fromLatin1(name));
    if (text.isEmpty() || text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    fail(400, QStringLiteral("Параметр %1 должен быть true или false.").arg(QLatin1String(name)));
}

ApiResponse listChats(Call &call)
{
    Services &s = call.services;
    const QString userId = call.userId();
    const bool archived = flagOf(call, "archived");
    const int limit = call.limit(100, 500);
    Json list = Json::array();
    // Both queries skip hidden chats and differ just in the archive test. The expression
    // (pinned_at IS NULL) is 0 for pinned chats and 1 for others, so pinned chats come first with
    // the latest pin on top; the others follow by last update.
    const char *sql = archived
        ? "SELECT c.id FROM chats c JOIN members m ON m.chat_id = c.id AND m.user_id = ? WHERE c.deleted_at IS NULL"
          " AND m.hidden = 0 AND m.archived_at IS NOT NULL ORDER BY (m.pinned_at IS NULL), m.pinned_at DESC, c.updated_at DESC LIMIT ?"
        : "SELECT c.id FROM chats c JOIN members m ON m.chat_id = c.id AND m.user_id = ? WHERE c.deleted_at IS NULL"
          " AND m.hidden = 0 AND m.archived_at IS NULL ORDER BY (m.pinned_at IS NULL), m.pinned_at DESC, c.updated_at DESC LIMIT ?";
    // The query yields ids alone, and chatJson then runs several queries of its own for each one,
    // so the cost of the list grows with the limit.
    for (const Row &row : s.db.query(sql, {userId, limit}))
        list.push_back(chatJson(s, row.text(0), userId));
    return ApiResponse::json(list);
}

ApiResponse createDirect(Call &call)
{
    Services &s = call.services;
    const QString userId = call.userId();
    const QString other = requireText(call.body(), "userId");
    if (other == userId)
        fail(400, QStringLiteral("Нельзя начать чат с самим собой."));
    // A suspended account gets the same 404 as an unknown one, so the caller can't tell the two
    // apart.
    auto target = s.db.one("SELECT suspended_at, username FROM users WHERE id = ?", {other});
    if (!target || !target->isNull(0))
        notFound(QStringLiteral("Пользователь не найден."));
    if (isBlockedEitherWay(s, userId, other))
        forbidden(QStringLiteral("Нельзя начать чат: один из вас заблокировал другого."));
    // The smaller id goes first, so both users arrive at the same key whoever starts the chat:
    // "u_a" writing to "u_b" and "u_b" writing to "u_a" both give "u_a|u_b". Changing the order or
    // the separator would stop existing chats from being found.
    const QString key = userId < other ? userId + QLatin1Char('|') + other : other + QLatin1Char('|') + userId;
    const std::int64_t now = nowMicros();
    QString chatId;
    // An existing chat is reused and shown again to the caller alone. The other member's hidden
    // flag stays as it is and no event goes to them, since nothing changed on their side.
    if (auto existing = s.db.one("SELECT id FROM chats WHERE direct_key = ? AND deleted_at IS NULL", {key})) {
        chatId = existing->text(0);
        s.db.exec("UPDATE members SET hidden = 0 WHERE chat_id = ? AND user_id = ?", {chatId, userId});
    } else {
        // The chat and its two member rows are committed together; if an insert throws, no chat
        // with one member or none is left behind.
        Database::Transaction transaction(s.db);
        // Clears a deleted chat that still holds this key, so that the new row is the one chat
        // carrying it.
        s.db.exec("DELETE FROM chats WHERE direct_key = ? AND deleted_at IS NOT NULL", {key});
        chatId = newId("c_");
        s.db.exec("INSERT INTO chats (id, type, direct_key, created_by, created_at, updated_at) VALUES (?, 'direct', ?, ?, ?, ?)",
                  {chatId, key, userId, qint64(now), qint64(now)});
        for (const QString &member : {userId, other})
            s.db.exec("INSERT INTO members (chat_id, user_id, role, joined_at) VALUES (?, ?, 'member', ?)", {chatId, member, qint64(now)});
        transaction.commit();
        // Sent after the commit, so the other user can already read the chat when the event
        // arrives.
        changed(s, {other});
    }
    changed(s, {userId});
    return ApiResponse::json(chatJson(s, chatId, userId));
}

// Trims before checking, so a title of spaces counts as empty. The length is QString's count of
// UTF-16 units: an emoji outside the basic plane uses two of the 128.
QString checkedTitle(const Json &body)
{
    const QString title = requireText(body, "title").trimmed();
    if (title.isEmpty())
        fail(400, QStringLiteral("Укажите название группы."));
    if (title.size() > 128)
        fail(400, QStringLiteral("Название группы не должно быть длиннее 128 символов."));
    return title;
}

// A missing or null description becomes an empty string, not an error; the limit applies to the
// trimmed text.
QString checkedDescription(const Json &body)
{
    const QString description = optionalText(body, "description").value_or(QString()).trimmed();
    if (description.size() > 1000)
        fail(400, QStringLiteral("Описание группы не должно быть длиннее 1000 символов."));
    return description;
}

std::optional<QString> checkedAvatar(const Json &body)
{
    auto avatar = optionalText(body, "avatarUrl");
    if (avatar && (!avatar->startsWith(QLatin1String("https://")) || avatar->size() > 2048))
        fail(400, QStringLiteral("Адрес аватара должен начинаться с https://."));
    return avatar;
}

// Binds nullopt as an SQL NULL of string type, which chatJson later reports as a null avatarUrl;
// an empty string would be reported as an address.
QVariant nullable(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant(QMetaType(QMetaType::QString));
}

// Every field and member id is checked before the transaction opens, so a bad request fails
// without having written anything.
ApiResponse createGroup(Call &call)
{
    Services &s = call.services;
    const QString userId = call.userId();
    const Json &body = call.body();
    const QString title = checkedTitle(body);
    const QString description = checkedDescription(body);
    const auto avatar = checkedAvatar(body);
    QStringList members;
    if (body.contains("memberIds")) {
        for (const Json &id : requireArray(body, "memberIds")) {
            if (!id.is_string())
                fail(400, QStringLiteral("Поле «memberIds» должно быть списком строк."));
            const QString memberId = qstr(id.get<std::string>());
            // Skips the creator and repeated ids, so each user gets one row and the creator enters
            // as owner, not a second time as member. For a creator A, the list [A, B, B] leaves
            // just B.
            if (memberId == userId || members.contains(memberId))
                continue;
            if (!userExists(s, memberId))
                notFound(QStringLiteral("Пользователь не найден."));
            members.append(memberId);
        }
    }
    // The added one is the creator: 499 others make 500 and pass, 500 others make 501 and fail.
    if (members.size() + 1 > kMaxGroupMembers)
        fail(400, QStringLiteral("В группе может быть не больше %1 участников.").arg(kMaxGroupMembers));
    const std::int64_t now = nowMicros();
    const QString chatId = newId("g_");
    Database::Transaction transaction(s.db);
    s.db.exec("INSERT INTO chats (id, type, title, description, avatar_url, created_by, created_at, updated_at)"
              " VALUES (?, 'group', ?, ?, ?, ?, ?, ?)",
              {chatId, title, description, nullable(avatar), userId, qint64(now), qint64(now)});
    // Owner and members share the same joined_at, so insertion order is what later keeps them in
    // the order the request gave.
    s.db.exec("INSERT INTO members (chat_id, user_id, role, joined_at) VALUES (?, ?, 'owner', ?)", {chatId, userId, qint64(now)});
    for (const QString &member : std::as_const(members))
        s.db.exec("INSERT INTO members (chat_id, user_id, role, joined_at) VALUES (?, ?, 'member', ?)", {chatId, member, qint64(now)});
    transaction.commit();
    changed(s, memberIds(s, chatId));
    return ApiResponse::json(chatJson(s, chatId, userId));
}

// The checks run from general to specific: a non-member gets 404 and so doesn't learn that the
// chat exists, a direct chat gives 400, and a plain member gets 403. The returned membership lets
// kickMember compare the caller's role with the target's.
Membership requireGroupManager(Call &call, const QString &chatId)
{
    const Membership membership = requireMember(call.services, chatId, call.userId());
    if (membership.chatType != QLatin1String("group"))
        fail(400, QStringLiteral("Это действие доступно только в группах."));
    if (membership.role != QLatin1String("owner") && membership.role != QLatin1String("admin"))
        forbidden(QStringLiteral("Недостаточно прав: это могут только владелец и администраторы группы."));
    return membership;
}

ApiResponse updateGroup(Call &call)
{
    Services &s = call.services;
    const QString chatId = call.param(0);
    requireGroupManager(call, chatId);
    const Json &body = call.body();
    const QString title = checkedTitle(body);
    const QString description = checkedDescription(body);
    const auto avatar = checkedAvatar(body);
    s.db.exec("UPDATE chats SET title = ?, description = ?, updated_at = ? WHERE id = ?", {title, description, qint64(nowMicros()), chatId});
    // Tests for the key itself because checkedAvatar gives nullopt for both missing and null: a
    // missing key keeps the stored avatar, while an explicit null clears it.
    if (body.contains("avatarUrl"))
        s.db.exec("UPDATE chats SET avatar_url = ? WHERE id = ?", {nullable(avatar), chatId});
    changed(s, memberIds(s, chatId));
    return ApiResponse::json(chatJson(s, chatId, call.userId()));
}

// The chat row stays with deleted_at set, which is what the lookups in chat_store and the list
// query test for; the member rows are really deleted.
void dropChat(Services &s, const QString &chatId)
{
    // Must be read before the delete below; afterwards the list would be empty and nobody would be
    // told.
    const QStringList members = memberIds(s, chatId);
    s.db.exec("UPDATE chats SET deleted_at = ? WHERE id = ?", {qint64(nowMicros()), chatId});
    s.db.exec("DELETE FROM members WHERE chat_id = ?", {chatId});
    for (const QString &member : members)
        removedFor(s, member, chatId);
}

// Stricter than requireGroupManager: an administrator may edit the group but not delete it.
ApiResponse deleteGroup(Call &call)
{
    Services &s = call.services;
    const QString chatId = call.param(0);
    const Membership membership = requireMember(s, chatId, call.userId());
    if (membership.chatType != QLatin1String("group"))
        fail(400, QStringLiteral("Это действие доступно только в группах."));
    if (membership.role != QLatin1String("owner"))
        forbidden(QStringLiteral("Удалить группу может только её владелец."));
    dropChat(s, chatId);
    return ApiResponse::ok();
}

// Shared by leaving and kicking; it checks no rights itself, so callers must do so first. The
// removed user gets chat.removed, those who remain get chat.changed.
void removeMember(Services &s, const QString &chatId, const QString &userId)
{
    s.db.exec("DELETE FROM members WHERE chat_id = ? AND user_id = ?", {chatId, userId});
    removedFor(s, userId, chatId);
    // Read after the delete, so it holds those who remain. When nobody does, the chat is marked
    // deleted, as no one is left to own it or to notify.
    const QStringList rest = memberIds(s, chatId);
    if (rest.isEmpty()) {
        s.db.exec("UPDATE chats SET deleted_at = ? WHERE id = ?", {qint64(nowMicros()), chatId});
        return;
    }
    // A group without an owner passes ownership to its oldest administrator, else member.
    if (!s.db.one("SELECT 1 FROM members WHERE chat_id = ? AND role = 'owner'", {chatId})) {
        // The comparison gives 1 for administrators and 0 for others, so descending order puts
        // them first and joined_at decides within each group. An administrator who joined at 50 is
        // chosen before a member who joined at 10.
        auto heir = s.db.one("SELECT user_id FROM members WHERE chat_id = ? ORDER BY (role = 'admin') DESC, joined_at LIMIT 1", {chatId});
        if (heir)
            s.db.exec("UPDATE members SET role = 'owner' WHERE chat_id = ? AND user_id = ?", {chatId, heir->text(0)});
    }
    changed(s, rest);
}

// Keeps the member row, so the user still belongs to the chat. The hidden flag takes it off the
// list until touchChat or createDirect clears it, while hidden_before stays and keeps earlier
// messages out of the unread count and preview when the chat returns.
ApiResponse hideChat(Call &call, const QString &chatId)
{
    call.services.db.exec("UPDATE members SET hidden = 1, hidden_before = ? WHERE chat_id = ? AND user_id = ?",
                          {qint64(nowMicros()), chatId, call.userId()});
    removedFor(call.services, call.userId(), chatId);
    return ApiResponse::ok();
}

ApiResponse leave(Call &call)
{
    Services &s = call.services;
    const QString chatId = call.param(0);
    const Membership membership = requireMember(s, chatId, call.userId());
    // Leaving a direct chat just hides it: both member rows must remain for directPeer to find the
    // other side.
    if (membership.chatType == QLatin1String("direct"))
        return hideChat(call, chatId);
    removeMember(s, chatId, call.userId());
    return ApiResponse::ok();
}

// Works for groups as well, where it differs from leave: the user stays a member, keeps the role,
// and sees the group again once touchChat runs for it.
ApiResponse deleteForMe(Call &call)
{
    const QString chatId = call.param(0);
    requireMember(call.services, chatId, call.userId());
    return hideChat(call, chatId);
}

ApiResponse members(Call &call)
{
    Services &s = call.services;
    const QString chatId = call.param(0);
    requireMember(s, chatId, call.userId());
    Json list = Json::array();
    // members who joined at the same moment (a new group's) keep the order they were added in
    for (const Row &row : s.db.query("SELECT user_id, role FROM members WHERE chat_id = ?"
                                     " ORDER BY CASE role WHEN 'owner' THEN 0 WHEN 'admin' THEN 1 ELSE 2 END, joined_at, rowid",
                                     {chatId}))
        list.push_back(userJson(s, row.text(0), call.userId(), row.text(1)));
    return ApiResponse::json(list);
}

// The size is tested before the insert, so in a group of 500 the request is refused even if the
// user is already in it.
ApiResponse addMember(Call &call)
{
    Services &s = call.services;
    const QString chatId = call.param(0);
    requireGroupManager(call, chatId);
    const QString userId = requireText(call.body(), "userId");
    if (!userExists(s, userId))
        notFound(QStringLiteral("Пользователь не найден."));
    if (memberIds(s, chatId).size() >= kMaxGroupMembers)
        fail(400, QStringLiteral("В группе может быть не больше %1 участников.").arg(kMaxGroupMembers));
    // An insert that conflicts with an existing row is dropped without an error, so adding someone
    // again doesn't reset their role or joined_at.
    s.db.exec("INSERT OR IGNORE INTO members (chat_id, user_id, role, joined_at) VALUES (?, ?, 'member', ?)",
              {chatId, userId, qint64(nowMicros())});
    changed(s, memberIds(s, chatId));
    return ApiResponse::ok();
}

ApiResponse kickMember(Call &call)
{
    Services &s = call.services;
    const QString chatId = call.param(0);
    const QString target = call.param(1);
    // Comes before the manager check so that ordinary members can remove themselves. leave reads
    // the same first path parameter, so the call can be passed on unchanged.
    if (target == call.userId())
        return leave(call);
    const Membership mine = requireGroupManager(call, chatId);
    auto theirs = membershipOf(s, chatId, target);
    if (!theirs)
        notFound(QStringLiteral("Участник не найден."));
    // The owner can't be removed by others, and an administrator can be removed by the owner
    // alone. Administrators can therefore remove plain members, but not each other.
    if (theirs->role == QLatin1String("owner") || (theirs->role == QLatin1String("admin") && mine.role != QLatin1String("owner")))
        forbidden(QStringLiteral("Недостаточно прав, чтобы удалить этого участника."));
    removeMember(s, chatId, target);
    return ApiResponse::ok();
}

ApiResponse setRole(Call &call)
{
    Services &s = call.services;
    const QString chatId = call.param(0);
    const QString target = call.param(1);
    const Membership mine = requireMember(s, chatId, call.userId());
    if (mine.chatType != QLatin1String("group"))
        fail(400, QStringLiteral("Это действие доступно только в группах."));
    if (mine.role != QLatin1String("owner"))
        forbidden(QStringLiteral("Менять роли может только владелец группы."));
    const QString role = requireText(call.body(), "role");
    if (role != QLatin1String("admin") && role != QLatin1String("member") && role != QLatin1String("owner"))
        fail(400, QStringLiteral("Роль должна быть owner, admin или member."));
    // Without this an owner could step down to member and leave the group with no owner; ownership
    // moves by naming another member as owner.
    if (target == call.userId())
        fail(400, QStringLiteral("Нельзя изменить собственную роль."));
    if (!membershipOf(s, chatId, target))
        notFound(QStringLiteral("Участник не найден."));
    // Handing over ownership takes two updates: the caller drops to admin, then the target becomes
    // owner. Committing them together keeps a failure between them from leaving the group
    // ownerless.
    Database::Transaction transaction(s.db);
    if (role == QLatin1String("owner"))
        s.db.exec("UPDATE members SET role = 'admin' WHERE chat_id = ? AND user_id = ?", {chatId, call.userId()});
    s.db.exec("UPDATE members SET role = ? WHERE chat_id = ? AND user_id = ?", {role, chatId, target});
    transaction.commit();
    changed(s, memberIds(s, chatId));
    return ApiResponse::ok();
}

// Changes the caller's own member row, so plain membership is enough and the event goes to no one
// else. The two settings are independent: a key absent from the body leaves its column alone.
ApiResponse preferences(Call &call)
{
    Services &s = call.services;
    const QString chatId = call.param(0);
    requireMember(s, chatId, call.userId());
    const Json &body = call.body();
    if (!body.contains("archived") && !body.contains("pinned"))
        fail(400, QStringLiteral("Укажите archived или pinned."));
    const qint64 now = nowMicros();
    if (body.contains("archived")) {
        const bool archived = optionalBool(body, "archived", false);
        // COALESCE keeps the first time when the flag is already set. The pin below works the same
        // way: a chat pinned at 100 and pinned again at 200 keeps 100, so repeating the request
        // doesn't move it up the list. False or null clears the time.
        s.db.exec("UPDATE members SET archived_at = CASE WHEN ? THEN COALESCE(archived_at, ?) ELSE NULL END WHERE chat_id = ? AND user_id = ?",
                  {archived ? 1 : 0, now, chatId, call.userId()});
    }
    if (body.contains("pinned")) {
        const bool pinned = optionalBool(body, "pinned", false);
        s.db.exec("UPDATE members SET pinned_at = CASE WHEN ? THEN COALESCE(pinned_at, ?) ELSE NULL END WHERE chat_id = ? AND user_id = ?",
                  {pinned ? 1 : 0, now, chatId, call.userId()});
    }
    changed(s, {call.userId()});
    return ApiResponse::json(chatJson(s, chatId, call.userId()));
}

} // namespace

// Handlers read path values by position: param(0) is :id and param(1) is :userId, so a change in
// the order of a pattern's placeholders must be matched in its handler.
void registerChatRoutes(Router &router)
{
    router.add("GET", QStringLiteral("/chats"), listChats);
    router.add("POST", QStringLiteral("/chats/direct"), createDirect);
    router.add("POST", QStringLiteral("/chats/groups"), createGroup);
    router.add("PATCH", QStringLiteral("/chats/:id/group"), updateGroup);
    router.add("DELETE", QStringLiteral("/chats/:id/group"), deleteGroup);
    router.add("POST", QStringLiteral("/chats/:id/leave"), leave);
    router.add("DELETE", QStringLiteral("/chats/:id"), deleteForMe);
    router.add("GET", QStringLiteral("/chats/:id/members"), members);
    router.add("POST", QStringLiteral("/chats/:id/members"), addMember);
    router.add("DELETE", QStringLiteral("/chats/:id/members/:userId"), kickMember);
    router.add("PATCH", QStringLiteral("/chats/:id/members/:userId/role"), setRole);
    router.add("PATCH", QStringLiteral("/chats/:id/preferences"), preferences);
}

} // namespace kestalunid::devserver
