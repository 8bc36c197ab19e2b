import QtQuick
import Kestalunid

// The pulsing red dot of a running recording: its opacity swings between 0.35 and 1,
// 800 ms each way, while it is shown.
Rectangle {
    id: dot
    width: 8
    height: 8
    radius: 4
    color: Kilm.danger
    SequentialAnimation on opacity {
        running: dot.visible && KilmPlatform.motionAllowed(dot)
        loops: Animation.Infinite
        NumberAnimation { from: 1; to: 0.35; duration: 800; easing.type: Easing.InOutSine }
        NumberAnimation { from: 0.35; to: 1; duration: 800; easing.type: Easing.InOutSine }
    }
}
