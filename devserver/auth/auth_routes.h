#pragma once

#include "http/router.h"

namespace kestalunid::devserver {

// E-mail codes, token renewal, sign-out and the sessions list.
void registerAuthRoutes(Router &router);
// Sign-in on a new device by a QR code that a signed-in device approves.
void registerQrLoginRoutes(Router &router);

} // namespace kestalunid::devserver
