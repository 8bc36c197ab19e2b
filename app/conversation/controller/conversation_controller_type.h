#pragma once

// The open chat's screen state as the QML type `ConversationController`.

#include "conversation_controller.h"

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace kestalunid::conversation {

struct ConversationControllerForeign {
    Q_GADGET
    QML_FOREIGN(kestalunid::conversation::ConversationController)
    QML_NAMED_ELEMENT(ConversationController)
};

} // namespace kestalunid::conversation
