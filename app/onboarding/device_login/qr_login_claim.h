#pragma once

// One poll of the new device in QR login: asks whether the other device has approved and,
// when it has, signs in with the granted session. Runs to its end even when the screen that
// asked has gone: an approved claim is used up on the server, so its grant must not be lost.

#include <QCoroTask>
#include <QString>

namespace kestalunid {
class AppState;
}

namespace kestalunid::onboarding {

// The platform this program runs on as other devices show it: "linux", "windows", "macos".
QString devicePlatform();

// The name under which this program announces itself to the approving device.
inline QString deviceLoginName() { return QStringLiteral("Kestalunid ") + devicePlatform(); }

// True once signed in; false while the login is not approved ("approved" not exactly true).
// Failures of the claim and of the sign-in are raised (ApiFailure).
QCoro::Task<bool> claimQrLogin(AppState &state, QString id, QString secret);

} // namespace kestalunid::onboarding
