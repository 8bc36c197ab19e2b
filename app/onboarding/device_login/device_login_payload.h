#pragma once

// The text of a device-login QR code: "kestalunid://device-login?id=…&secret=…". The
// scanning device acts only on codes of that form; a path, a port and further query
// parameters are ignored.

#include <QString>
#include <optional>

namespace kestalunid::onboarding {

struct DeviceLoginPayload {
    QString id;
    QString secret;
};

// Shown under the camera frame for any other code.
inline QString foreignCodeMessage() { return QStringLiteral("Это не QR-код входа Kestalunid."); }

// The login session named by a scanned text, with "id" and "secret" percent-decoded; nothing
// when the text is no URI, has another scheme or host, or lacks a non-empty id or secret.
std::optional<DeviceLoginPayload> parseDeviceLoginPayload(const QString &text);

} // namespace kestalunid::onboarding
