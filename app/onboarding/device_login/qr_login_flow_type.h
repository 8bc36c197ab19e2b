#pragma once

// QR sign-in of the new device and the approval on the signed-in one as the QML types
// `QrLoginFlow` and `DeviceApproval`.

#include "device_approval.h"
#include "qr_login_flow.h"

#include <QtQml/qqmlregistration.h>

namespace kestalunid::onboarding {

struct QrLoginFlowForeign {
    Q_GADGET
    QML_FOREIGN(kestalunid::onboarding::QrLoginFlow)
    QML_NAMED_ELEMENT(QrLoginFlow)
};

struct DeviceApprovalForeign {
    Q_GADGET
    QML_FOREIGN(kestalunid::onboarding::DeviceApproval)
    QML_NAMED_ELEMENT(DeviceApproval)
};

} // namespace kestalunid::onboarding
