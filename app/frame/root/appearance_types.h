#pragma once

// The appearance values as the QML type `Appearance` (see AppearanceValues). The root takes
// the session's own; a test or a gallery scene makes one from a plain map.

#include "appearance_values.h"

#include <QtQml/qqmlregistration.h>

namespace kestalunid::frame {

struct AppearanceValuesForeign {
    Q_GADGET
    QML_FOREIGN(kestalunid::frame::AppearanceValues)
    QML_NAMED_ELEMENT(Appearance)
};

} // namespace kestalunid::frame
