#pragma once

#include "http/router.h"

namespace kestalunid::devserver {

// Files: a multipart upload with the part "file" is kept on disk under a random name;
// downloads need the bearer token.
void registerUploadRoutes(Router &router);

} // namespace kestalunid::devserver
