import QtQuick
import Kestalunid
import "parts"

// The composer's states, the drop veil and the voice player, dark.
Rectangle {
    width: 884
    height: 860
    color: Kilm.theme.background
    SceneLook { map: ({ theme: "Тёмная" }) }
    ComposerBoard {}
}
