#pragma once

// One round video note's player as the QML type `VideoNotePlayer`.

#include "video_note_player.h"

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace kestalunid::media {

struct VideoNotePlayerForeign {
    Q_GADGET
    QML_FOREIGN(kestalunid::media::VideoNotePlayer)
    QML_NAMED_ELEMENT(VideoNotePlayer)
};

} // namespace kestalunid::media
