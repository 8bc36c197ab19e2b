/*
 * HTTP handlers that change or list a user's profile and their relations to other users. A typical
 * one takes the caller's id from the Call, checks the input, runs its SQL, then notifies clients
 * through the hub and answers with JSON built by the user view functions. Rejections go through
 * fail, notFound and forbidden, and the code after them relies on their not returning. Rows in
 * contacts and blocks have a direction: owner_id is the caller, user_id the other person. Events
 * go out after the writes, and after the commit where there is a transaction, so a client that
 * reloads on an event finds the new state.
 */
#include "user_routes.h"

#include "auth/token_service.h"
#include "realtime/realtime_hub.h"
#include "user_views.h"

#include <QRegularExpression>

namespace kestalunid::devserver {

namespace {

// The user is added to their own audience, so their other connected clients also learn of the
// change.
void tellRelated(Services &s, const QString &userId, const char *type)
{
    QStringList targets = s.hub->relatedUsers(userId);
    targets.append(userId);
    s.hub->sendToUsers(targets, eventOf(type));
}

ApiResponse me(Call &call)
{
    return ApiResponse::json(profileJson(call.services, call.userId()));
}

// A partial update: a column is touched only when its field is in the body. All fields share one
// transaction, so a valid displayName sent with a taken username is not committed, because fail
// leaves before commit is reached.
ApiResponse updateMe(Call &call)
{
    Services &s = call.services;
    const QString userId = call.userId();
    const Json &body = call.body();
    Database::Transaction transaction(s.db);
    if (auto name = optionalText(body, "displayName")) {
        const QString trimmed = name->trimmed();
        if (trimmed.isEmpty())
            fail(400, QStringLiteral("Укажите имя."));
        // Measured after trimming, so surrounding spaces do not count; the unit is UTF-16 code
        // units, so an emoji outside the basic plane counts as two.
        if (trimmed.size() > 64)
            fail(400, QStringLiteral("Имя не должно быть длиннее 64 символов."));
        s.db.exec("UPDATE users SET display_name = ? WHERE id = ?", {trimmed, userId});
    }
    if (auto username = optionalText(body, "username")) {
        // One letter plus 2 to 31 further characters gives the 3 to 32 named in the message. The
        // name is matched untrimmed, so a leading space is rejected.
        static const QRegularExpression rule(QStringLiteral("^[a-zA-Z][a-zA-Z0-9_]{2,31}$"));
        if (!rule.match(*username).hasMatch())
            fail(400, QStringLiteral("Имя пользователя: от 3 до 32 латинских букв, цифр и _, начиная с буквы."));
        // Excluding the caller's own row lets a client resend its current username without a
        // conflict.
        if (s.db.one("SELECT 1 FROM users WHERE username = ? AND id <> ?", {*username, userId}))
            fail(409, QStringLiteral("Это имя пользователя уже занято."));
        s.db.exec("UPDATE users SET username = ? WHERE id = ?", {*username, userId});
    }
    if (auto bio = optionalText(body, "bio")) {
        // Unlike the display name, the bio is measured before trimming, so outer spaces count
        // towards the 500.
        if (bio->size() > 500)
            fail(400, QStringLiteral("Рассказ о себе не должен быть длиннее 500 символов."));
        s.db.exec("UPDATE users SET bio = ? WHERE id = ?", {bio->trimmed(), userId});
    }
    // Presence is tested separately from the value: an absent key keeps the avatar, while a key
    // for which optionalText yields nothing stores NULL and clears it.
    if (body.contains("avatarUrl")) {
        const auto avatar = optionalText(body, "avatarUrl");
        if (avatar && (!avatar->startsWith(QLatin1String("https://")) || avatar->size() > 2048))
            fail(400, QStringLiteral("Адрес аватара должен начинаться с https://."));
        s.db.exec("UPDATE users SET avatar_url = ? WHERE id = ?", {avatar ? QVariant(*avatar) : QVariant(QMetaType(QMetaType::QString)), userId});
    }
    transaction.commit();
    tellRelated(s, userId, "profile.changed");
    return ApiResponse::json(profileJson(s, userId));
}

// Makes a "contains" pattern in which the user's own wildcards are literal: 50%_a becomes
// %50\%\_a%. The backslash must be escaped first, or the ones added for % and _ would be doubled.
// The query using it has to declare ESCAPE '\'.
QString likePattern(const QString &query)
{
    QString escaped = query;
    escaped.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("%"), QLatin1String("\\%"))
        .replace(QLatin1String("_"), QLatin1String("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

ApiResponse search(Call &call)
{
    Services &s = call.services;
    const QString userId = call.userId();
    const QString query = call.request.queryValue(QStringLiteral("q")).trimmed();
    const int limit = call.limit(30, 50);
    Json list = Json::array();
    // Too short or too long a query is answered with an empty list, not an error. The length
    // includes a leading @, so "@a" passes and searches for "a".
    if (query.size() < 2 || query.size() > 64)
        return ApiResponse::json(list);
    const QString pattern = likePattern(query.startsWith(QLatin1Char('@')) ? query.mid(1) : query);
    // Leaves out the caller, accounts that have no username yet and suspended ones. People the
    // caller has blocked can still appear, carrying the blocked mark that userJson sets.
    for (const Row &row : s.db.query("SELECT id FROM users WHERE id <> ? AND username IS NOT NULL AND suspended_at IS NULL"
                                     " AND (username LIKE ? ESCAPE '\\' OR display_name LIKE ? ESCAPE '\\')"
                                     " ORDER BY username LIMIT ?",
                                     {userId, pattern, pattern, limit}))
        list.push_back(userJson(s, row.text(0), userId));
    return ApiResponse::json(list);
}

// The common gate for routes that act on another person: it returns the id from the path only if
// it differs from the caller's and belongs to an existing user. Call it before writing.
QString otherUser(Call &call)
{
    const QString id = call.param(0);
    if (id == call.userId())
        fail(400, QStringLiteral("Это действие нельзя применить к себе."));
    if (!userExists(call.services, id))
        notFound(QStringLiteral("Пользователь не найден."));
    return id;
}

ApiResponse contacts(Call &call)
{
    Services &s = call.services;
    const QString userId = call.userId();
    Json list = Json::array();
    // The sort key repeats the fallback in findUserJson, username when the display name is empty,
    // so the order follows the names the client shows. Change both together.
    for (const Row &row : s.db.query("SELECT c.user_id FROM contacts c JOIN users u ON u.id = c.user_id WHERE c.owner_id = ?"
                                     " ORDER BY lower(CASE WHEN u.display_name = '' THEN u.username ELSE u.display_name END)",
                                     {userId}))
        list.push_back(userJson(s, row.text(0), userId));
    return ApiResponse::json(list);
}

ApiResponse addContact(Call &call)
{
    Services &s = call.services;
    const QString other = otherUser(call);
    // OR IGNORE skips an insert that would break a unique constraint, so adding someone again can
    // succeed without an error.
    s.db.exec("INSERT OR IGNORE INTO contacts (owner_id, user_id, created_at) VALUES (?, ?, ?)",
              {call.userId(), other, qint64(nowMicros())});
    // Only the caller's clients are notified; the other person is not told, and the same holds for
    // removal, blocking and unblocking.
    s.hub->sendToUser(call.userId(), eventOf("relationship.changed"));
    return ApiResponse::json(userJson(s, other, call.userId()));
}

// Deleting a contact that is not there matches no row and still answers ok, so the request can be
// repeated.
ApiResponse removeContact(Call &call)
{
    Services &s = call.services;
    const QString other = otherUser(call);
    s.db.exec("DELETE FROM contacts WHERE owner_id = ? AND user_id = ?", {call.userId(), other});
    s.hub->sendToUser(call.userId(), eventOf("relationship.changed"));
    return ApiResponse::ok();
}

ApiResponse blocks(Call &call)
{
    Services &s = call.services;
    Json list = Json::array();
    for (const Row &row : s.db.query("SELECT user_id FROM blocks WHERE owner_id = ? ORDER BY created_at DESC", {call.userId()}))
        list.push_back(userJson(s, row.text(0), call.userId()));
    return ApiResponse::json(list);
}

// Blocking also removes the person from the caller's contacts, and one transaction keeps the two
// changes together. The contact row the other person may hold for the caller is left alone.
ApiResponse block(Call &call)
{
    Services &s = call.services;
    const QString other = otherUser(call);
    Database::Transaction transaction(s.db);
    s.db.exec("INSERT OR IGNORE INTO blocks (owner_id, user_id, created_at) VALUES (?, ?, ?)", {call.userId(), other, qint64(nowMicros())});
    s.db.exec("DELETE FROM contacts WHERE owner_id = ? AND user_id = ?", {call.userId(), other});
    transaction.commit();
    s.hub->sendToUser(call.userId(), eventOf("relationship.changed"));
    return ApiResponse::ok();
}

// Lifts only the caller's own block. The contact entry that block deleted is not restored and has
// to be added again.
ApiResponse unblock(Call &call)
{
    Services &s = call.services;
    const QString other = otherUser(call);
    s.db.exec("DELETE FROM blocks WHERE owner_id = ? AND user_id = ?", {call.userId(), other});
    s.hub->sendToUser(call.userId(), eventOf("relationship.changed"));
    return ApiResponse::ok();
}

// Each accepted report becomes a new row with its own id, so repeated complaints about one person
// accumulate. Missing details are stored as an empty string, and both length limits apply to
// trimmed text.
ApiResponse report(Call &call)
{
    Services &s = call.services;
    const QString other = otherUser(call);
    const QString reason = requireText(call.body(), "reason").trimmed();
    const QString details = optionalText(call.body(), "details").value_or(QString()).trimmed();
    if (reason.isEmpty() || reason.size() > 200)
        fail(400, QStringLiteral("Укажите причину жалобы (не длиннее 200 символов)."));
    if (details.size() > 2000)
        fail(400, QStringLiteral("Описание жалобы не должно быть длиннее 2000 символов."));
    s.db.exec("INSERT INTO reports (id, reporter_id, user_id, reason, details, created_at) VALUES (?, ?, ?, ?, ?, ?)",
              {newId("r_"), call.userId(), other, reason, details, qint64(nowMicros())});
    // The notice carries the reason but not the details, which stay in the table.
    s.say(QStringLiteral("Жалоба на пользователя %1: %2").arg(other, reason));
    return ApiResponse::ok();
}

ApiResponse suspend(Call &call)
{
    Services &s = call.services;
    const QString adminId = call.userId();
    // Admin rights are read from the database on each call and checked before the target, so a
    // caller without them gets the same refusal whether or not the target exists.
    auto admin = s.db.one("SELECT is_admin FROM users WHERE id = ?", {adminId});
    if (!admin || admin->integer(0) == 0)
        forbidden(QStringLiteral("Недостаточно прав: блокировать пользователей может только администратор."));
    // Because otherUser refuses the caller's own id, administrators cannot suspend themselves.
    const QString target = otherUser(call);
    const Json &body = call.body();
    // A missing flag counts as false, so a body with only a reason is refused; the client must
    // state permanent: true.
    if (!optionalBool(body, "permanent", false))
        fail(400, QStringLiteral("Поддерживается только бессрочная блокировка."));
    const QString reason = requireText(body, "reason").trimmed();
    if (reason.isEmpty() || reason.size() > 500)
        fail(400, QStringLiteral("Укажите причину блокировки (не длиннее 500 символов)."));
    // Taken once, so the stored time and the one in the answer agree.
    const std::int64_t now = nowMicros();
    // Suspending someone again overwrites the earlier time and reason. A set suspended_at also
    // removes the user from search results.
    s.db.exec("UPDATE users SET suspended_at = ?, suspension_reason = ? WHERE id = ?", {qint64(now), reason, target});
    revokeUserSessions(s, target);
    s.say(QStringLiteral("Администратор %1 заблокировал пользователя %2").arg(adminId, target));
    Json answer = Json::object();
    answer["ok"] = true;
    answer["userId"] = str(target);
    answer["suspendedAt"] = str(isoTime(now));
    answer["permanent"] = true;
    return ApiResponse::json(answer);
}

} // namespace

// Each :id is the only placeholder in its path, which is why the handlers read it as param(0).
void registerUserRoutes(Router &router)
{
    router.add("GET", QStringLiteral("/users/me"), me);
    router.add("PATCH", QStringLiteral("/users/me"), updateMe);
    router.add("GET", QStringLiteral("/users/search"), search);
    router.add("POST", QStringLiteral("/users/:id/reports"), report);
    router.add("GET", QStringLiteral("/contacts"), contacts);
    router.add("POST", QStringLiteral("/contacts/:id"), addContact);
    router.add("DELETE", QStringLiteral("/contacts/:id"), removeContact);
    router.add("GET", QStringLiteral("/blocks"), blocks);
    router.add("POST", QStringLiteral("/blocks/:id"), block);
    router.add("DELETE", QStringLiteral("/blocks/:id"), unblock);
    router.add("POST", QStringLiteral("/admin/users/:id/suspension"), suspend);
}

} // namespace kestalunid::devserver
