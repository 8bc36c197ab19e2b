#pragma once

// The composer's voice message player as the QML type `VoicePlayer`.

#include "voice_player.h"

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace kestalunid::conversation {

struct VoicePlayerForeign {
    Q_GADGET
    QML_FOREIGN(kestalunid::conversation::VoicePlayer)
    QML_NAMED_ELEMENT(VoicePlayer)
};

} // namespace kestalunid::conversation
