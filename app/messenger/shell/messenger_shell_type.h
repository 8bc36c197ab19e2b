#pragma once

// Makes the messenger's screen state a QML type.

#include "messenger_shell.h"

#include <QtQml/qqmlregistration.h>

namespace kestalunid::messenger {

struct MessengerShellForeign {
    Q_GADGET
    QML_FOREIGN(kestalunid::messenger::MessengerShell)
    QML_NAMED_ELEMENT(MessengerShell)
};

} // namespace kestalunid::messenger
