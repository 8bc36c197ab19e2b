/*
 * Builds the update manifest from the origin and build number in Services, or hands back the
 * answer a test has put in its place.
 */
#include "update_manifest.h"

#include "core/services.h"

namespace kestalunid::devserver {

Json defaultUpdateManifest(const Services &services)
{
    Json downloads = Json::object();
    downloads["windows"] = str(services.origin() + QStringLiteral("/downloads/kestalunid-windows.zip"));
    downloads["linux"] = str(services.origin() + QStringLiteral("/downloads/kestalunid-linux.tar.gz"));
    Json manifest = Json::object();
    manifest["buildNumber"] = services.options.updateBuild;
    // Build 7 gives "buildNumber" 7 and version "build 7", so both follow the one option.
    manifest["version"] = str(QStringLiteral("build %1").arg(services.options.updateBuild));
    manifest["notes"] = "Сборка локального сервера для разработки.";
    manifest["required"] = false;
    manifest["downloads"] = std::move(downloads);
    return manifest;
}

ApiResponse updateManifestResponse(const Services &services, const std::optional<ApiResponse> &replacement)
{
    // The replacement goes out whole, with its own status and body; nothing of the default is
    // merged in.
    if (replacement)
        return *replacement;
    return ApiResponse::json(defaultUpdateManifest(services));
}

} // namespace kestalunid::devserver
