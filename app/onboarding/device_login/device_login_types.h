#pragma once

// The scanner of QR device login as the QML type `DeviceLoginScanner`.

#include "device_login_scanner.h"

#include <QtQml/qqmlregistration.h>

namespace kestalunid::onboarding {

struct DeviceLoginScannerForeign {
    Q_GADGET
    QML_FOREIGN(kestalunid::onboarding::DeviceLoginScanner)
    QML_NAMED_ELEMENT(DeviceLoginScanner)
};

} // namespace kestalunid::onboarding
