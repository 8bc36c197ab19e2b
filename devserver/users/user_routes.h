#pragma once

#include "http/router.h"

namespace kestalunid::devserver {

// Profile, user search, contacts, blocks, reports and the administrator's suspension.
void registerUserRoutes(Router &router);

} // namespace kestalunid::devserver
