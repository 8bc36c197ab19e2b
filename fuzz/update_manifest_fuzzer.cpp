// The update manifest as the web site (or anything between) serves it: the reader offers an
// update only for a newer build with an https link of the platform, raises ApiFailure only
// for a body that is not JSON, and nothing else escapes it.

#include "fuzz_support.h"

#include "base/api/api_failure.h"
#include "base/json/json.h"
#include "messenger/update/app_update_info.h"

using namespace kestalunid;
using namespace kestalunid::messenger;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto [selector, body] = fuzzing::select(data, size);
    const int status = selector < 240 ? 200 : 100 + selector;
    const qint64 installed = (selector & 1) ? 1 : 41;
    const QString platform = (selector & 2) ? QStringLiteral("windows") : QStringLiteral("linux");
    std::optional<AppUpdateInfo> offered;
    try {
        offered = readUpdateManifest(installed, status, body, platform);
    } catch (const ApiFailure &) {
        FUZZ_EXPECT(status == 200 && !parseJson(body));
        return 0;
    }
    if (status != 200) {
        FUZZ_EXPECT(!offered);
        return 0;
    }
    if (!offered)
        return 0;
    const auto manifest = parseJson(body);
    FUZZ_EXPECT(manifest && manifest->is_object());
    FUZZ_EXPECT(isSecureLink(QUrl(offered->link, QUrl::StrictMode)));
    const Json &downloads = manifest->at("downloads");
    FUZZ_EXPECT(fromStd(downloads.at(toStd(platform)).get<std::string>()) == offered->link);
    const Json &build = manifest->at("buildNumber");
    FUZZ_EXPECT(build.is_number() && build.get<double>() >= static_cast<double>(installed + 1));
    return 0;
}
