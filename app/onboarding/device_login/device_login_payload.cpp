#include "device_login_payload.h"

#include <QUrl>
#include <QUrlQuery>

namespace kestalunid::onboarding {

std::optional<DeviceLoginPayload> parseDeviceLoginPayload(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("kestalunid") || url.host() != QLatin1String("device-login"))
        return std::nullopt;
    const QUrlQuery query(url);
    // Decoded once here; the ids are passed on exactly as they come out.
    DeviceLoginPayload payload{query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded),
                               query.queryItemValue(QStringLiteral("secret"), QUrl::FullyDecoded)};
    if (payload.id.isEmpty() || payload.secret.isEmpty())
        return std::nullopt;
    return payload;
}

} // namespace kestalunid::onboarding
