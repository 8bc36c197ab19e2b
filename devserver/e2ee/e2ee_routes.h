#pragma once

#include "http/router.h"

namespace kestalunid::devserver {

// Device keys and versioned chat keys. The server keeps wrapped copies only: one envelope
// per recipient session, which only that session's device key opens.
void registerE2eeRoutes(Router &router);

} // namespace kestalunid::devserver
