#pragma once

#include "core/services.h"
#include "core/basics.h"

namespace kestalunid::devserver {

// A user as `viewerId` sees them: contact and block marks are the viewer's own.
// `role` is added for member lists. 404 when the user does not exist.
Json userJson(Services &services, const QString &userId, const QString &viewerId,
              const std::optional<QString> &role = std::nullopt);
std::optional<Json> findUserJson(Services &services, const QString &userId, const QString &viewerId);
// The signed-in user's own profile ("username" absent until it is chosen).
Json profileJson(Services &services, const QString &userId);
QString displayNameOf(Services &services, const QString &userId);
bool userExists(Services &services, const QString &userId);
bool isBlockedEitherWay(Services &services, const QString &a, const QString &b);

} // namespace kestalunid::devserver
