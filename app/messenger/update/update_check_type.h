#pragma once

// The update check as the QML type `UpdateCheck`.

#include "update_check.h"

#include <QtQml/qqmlregistration.h>

namespace kestalunid::messenger {

struct UpdateCheckForeign {
    Q_GADGET
    QML_FOREIGN(kestalunid::messenger::UpdateCheck)
    QML_NAMED_ELEMENT(UpdateCheck)
};

} // namespace kestalunid::messenger
