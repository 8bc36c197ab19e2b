#pragma once

// The call screen's state, the ringing and joined calls, and the call history as QML types.

#include "call_center.h"
#include "call_history_model.h"
#include "call_session_controller.h"

#include <QtQml/qqmlregistration.h>

namespace kestalunid::messenger {

struct CallSessionControllerForeign {
    Q_GADGET
    QML_FOREIGN(kestalunid::messenger::CallSessionController)
    QML_NAMED_ELEMENT(CallSessionController)
};

struct CallCenterForeign {
    Q_GADGET
    QML_FOREIGN(kestalunid::messenger::CallCenter)
    QML_NAMED_ELEMENT(CallCenter)
};

struct CallHistoryModelForeign {
    Q_GADGET
    QML_FOREIGN(kestalunid::messenger::CallHistoryModel)
    QML_NAMED_ELEMENT(CallHistoryModel)
};

} // namespace kestalunid::messenger
