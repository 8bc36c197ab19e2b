#pragma once

// The download area of the local server: GET "/downloads/latest.json" answers with the update
// manifest of the newest build, which by default is the build the server was made with
// (ServerOptions::updateBuild), so a program of the same build is offered nothing. Tests
// replace the answer through the hooks (status and body as given, or a hang).

#include "http/api_request.h"

#include <optional>

namespace kestalunid::devserver {

struct Services;

inline const QString kUpdateManifestPath = QStringLiteral("/downloads/latest.json");

// The manifest as the server publishes it: build, version, notes and a link per platform.
Json defaultUpdateManifest(const Services &services);

// The answer to GET kUpdateManifestPath: the hooks' replacement when one is set.
ApiResponse updateManifestResponse(const Services &services, const std::optional<ApiResponse> &replacement);

} // namespace kestalunid::devserver
