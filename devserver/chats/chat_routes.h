#pragma once

#include "http/router.h"

namespace kestalunid::devserver {

// Chat lists, direct chats, groups, members and roles, per-user chat preferences.
void registerChatRoutes(Router &router);

} // namespace kestalunid::devserver
