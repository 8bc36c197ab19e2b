import QtQuick
import Kestalunid

// The narrow conversation comes in from 8 % to the right while it fades from 0.76 to 1
// (300 ms) and goes back the same way when `closing` is set (210 ms).
Item {
    id: transition
    default property alias content: holder.data
    property bool closing: false
    property real progress: 0
    readonly property bool motion: KilmPlatform.motionAllowed(transition)

    Component.onCompleted: if (motion) forwards.start(); else progress = 1
    onClosingChanged: {
        if (!motion) {
            progress = closing ? 0 : 1
            return
        }
        forwards.stop()
        backwards.stop()
        if (closing)
            backwards.start()
        else
            forwards.start()
    }

    NumberAnimation { id: forwards; target: transition; property: "progress"; to: 1; duration: 300 * (1 - transition.progress); easing.type: Easing.OutCubic }
    NumberAnimation { id: backwards; target: transition; property: "progress"; to: 0; duration: 210 * transition.progress; easing.type: Easing.InCubic }

    Item {
        id: holder
        width: parent.width
        height: parent.height
        x: transition.motion ? (1 - transition.progress) * 0.08 * transition.width : 0
        opacity: transition.motion ? 0.76 + 0.24 * transition.progress : 1
    }
}
