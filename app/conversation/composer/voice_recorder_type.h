#pragma once

// The composer's voice recording as the QML type `VoiceRecorder`.

#include "voice_recorder.h"

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace kestalunid::conversation {

struct VoiceRecorderForeign {
    Q_GADGET
    QML_FOREIGN(kestalunid::conversation::VoiceRecorder)
    QML_NAMED_ELEMENT(VoiceRecorder)
};

} // namespace kestalunid::conversation
