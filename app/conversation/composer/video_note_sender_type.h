#pragma once

// Sending a recorded video note as the QML type `VideoNoteSender`.

#include "video_note_sender.h"

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace kestalunid::conversation {

struct VideoNoteSenderForeign {
    Q_GADGET
    QML_FOREIGN(kestalunid::conversation::VideoNoteSender)
    QML_NAMED_ELEMENT(VideoNoteSender)
};

} // namespace kestalunid::conversation
