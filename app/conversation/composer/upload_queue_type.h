#pragma once

// The composer's file uploads as the QML type `UploadQueue`.

#include "upload_queue.h"

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace kestalunid::conversation {

struct UploadQueueForeign {
    Q_GADGET
    QML_FOREIGN(kestalunid::conversation::UploadQueue)
    QML_NAMED_ELEMENT(UploadQueue)
};

} // namespace kestalunid::conversation
