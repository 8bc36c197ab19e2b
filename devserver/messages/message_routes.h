#pragma once

#include "http/router.h"

namespace kestalunid::devserver {

// Timelines, sending, search, edits, deletes, pins and read marks.
void registerMessageRoutes(Router &router);
// Reactions, forwarding and bot button presses.
void registerMessageActionRoutes(Router &router);

} // namespace kestalunid::devserver
