#pragma once

// The video-note recorder's state as the QML type `VideoNoteRecorder`.

#include "video_note_recorder.h"

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace kestalunid::media {

struct VideoNoteRecorderForeign {
    Q_GADGET
    QML_FOREIGN(kestalunid::media::VideoNoteRecorder)
    QML_NAMED_ELEMENT(VideoNoteRecorder)
};

} // namespace kestalunid::media
