#pragma once

// The open chat's message list as the QML type `TimelineModel`.

#include "timeline_model.h"

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace kestalunid::conversation {

struct TimelineModelForeign {
    Q_GADGET
    QML_FOREIGN(kestalunid::conversation::TimelineModel)
    QML_NAMED_ELEMENT(TimelineModel)
};

} // namespace kestalunid::conversation
