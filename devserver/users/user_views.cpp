/*
 * Turns rows of the users table into the JSON that clients receive, and answers small questions
 * about users for other code. findUserJson builds the view of one user as another sees them, and
 * userJson wraps it with a not-found answer and an optional role. profileJson is separate because
 * it exposes private fields such as the email. All of them query the database afresh on each call,
 * so a list built user by user costs one query per entry.
 */
#include "user_views.h"

#include "realtime/realtime_hub.h"

namespace kestalunid::devserver {

std::optional<Json> findUserJson(Services &services, const QString &userId, const QString &viewerId)
{
    // Values bind in the order of the question marks: the viewer for the contact test, the viewer
    // for the block test, then the user being viewed.
    auto row = services.db.one(
        "SELECT u.id, u.username, u.display_name, u.avatar_url, u.bio, u.is_bot, u.last_seen_at,"
        " EXISTS(SELECT 1 FROM contacts c WHERE c.owner_id = ? AND c.user_id = u.id),"
        " EXISTS(SELECT 1 FROM blocks b WHERE b.owner_id = ? AND b.user_id = u.id)"
        " FROM users u WHERE u.id = ?",
        {viewerId, viewerId, userId});
    if (!row)
        return std::nullopt;
    Json user = Json::object();
    user["id"] = str(row->text(0));
    const QString username = row->text(1);
    const QString name = row->text(2);
    user["username"] = str(username);
    user["displayName"] = str(name.isEmpty() ? username : name);
    user["avatarUrl"] = row->isNull(3) ? Json(nullptr) : Json(str(row->text(3)));
    user["bio"] = str(row->text(4));
    const bool bot = row->integer(5) != 0;
    // Bots count as online without a connection. With no hub set, everyone else is reported
    // offline.
    user["online"] = bot || (services.hub && services.hub->isOnline(row->text(0)));
    user["isContact"] = row->integer(7) != 0;
    user["blocked"] = row->integer(8) != 0;
    user["isBot"] = bot;
    user["lastSeenAt"] = isoOrNull(row->optInteger(6));
    return user;
}

Json userJson(Services &services, const QString &userId, const QString &viewerId, const std::optional<QString> &role)
{
    auto user = findUserJson(services, userId, viewerId);
    if (!user)
        notFound(QStringLiteral("Пользователь не найден."));
    // Rebuilds the object to place role directly before lastSeenAt. That key must stay in
    // findUserJson's output, or the role would be dropped.
    if (role) {
        Json ordered = Json::object();
        for (auto it = user->begin(); it != user->end(); ++it) {
            if (it.key() == "lastSeenAt")
                ordered["role"] = str(*role);
            ordered[it.key()] = it.value();
        }
        return ordered;
    }
    return *user;
}

// Meant for the user's own eyes, as it includes the email and admin flag. Here displayName has no
// username fallback, so an unset name is sent empty.
Json profileJson(Services &services, const QString &userId)
{
    auto row = services.db.one("SELECT id, email, username, display_name, avatar_url, bio, is_admin, created_at"
                               " FROM users WHERE id = ?",
                               {userId});
    if (!row)
        notFound(QStringLiteral("Пользователь не найден."));
    Json profile = Json::object();
    profile["id"] = str(row->text(0));
    profile["email"] = str(row->text(1));
    // NULL and an empty string both count as not chosen, and then the key is left out.
    if (!row->isNull(2) && !row->text(2).isEmpty())
        profile["username"] = str(row->text(2));
    profile["displayName"] = str(row->text(3));
    profile["avatarUrl"] = row->isNull(4) ? Json(nullptr) : Json(str(row->text(4)));
    profile["bio"] = str(row->text(5));
    profile["isAdmin"] = row->integer(6) != 0;
    profile["createdAt"] = str(isoTime(row->integer(7)));
    return profile;
}

// An unknown user gives a generic word instead of a not-found error, so callers always get a
// string.
QString displayNameOf(Services &services, const QString &userId)
{
    auto row = services.db.one("SELECT display_name, username FROM users WHERE id = ?", {userId});
    if (!row)
        return QStringLiteral("Пользователь");
    return row->text(0).isEmpty() ? row->text(1) : row->text(0);
}

bool userExists(Services &services, const QString &userId)
{
    return services.db.one("SELECT 1 FROM users WHERE id = ?", {userId}).has_value();
}

// The ids are bound as a, b, b, a to cover both directions, so swapping the arguments gives the
// same result.
bool isBlockedEitherWay(Services &services, const QString &a, const QString &b)
{
    return services.db.one("SELECT 1 FROM blocks WHERE (owner_id = ? AND user_id = ?) OR (owner_id = ? AND user_id = ?)",
                           {a, b, b, a})
        .has_value();
}

} // namespace kestalunid::devserver
