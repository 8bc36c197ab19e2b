#pragma once

#include "http/router.h"

namespace kestalunid::devserver {

// Calls and their states: ringing → active → ended, or declined / missed; participants
// invited → joined → left, or declined. Also relays call signals between participants.
void registerCallRoutes(Router &router, Services &services);

} // namespace kestalunid::devserver
