#pragma once

// A message's picture as the QML type `ChatPicture`.

#include "chat_picture.h"

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace kestalunid::conversation {

struct ChatPictureForeign {
    Q_GADGET
    QML_FOREIGN(kestalunid::conversation::ChatPicture)
    QML_NAMED_ELEMENT(ChatPicture)
};

} // namespace kestalunid::conversation
