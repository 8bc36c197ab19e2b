import QtQuick
import Kestalunid

// Press feedback around a tappable area: pressed content shrinks to 97.5 % and dims to
// 78 %. Follows only the platform's motion setting, not the user's animation switch.
Item {
    id: root
    default property alias content: holder.data
    property var tapAction: null
    property var longPressAction: null
    property var secondaryTapAction: null
    property bool pressed: false
    readonly property bool motion: KilmPlatform.platformMotion

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    function setPressed(value) {
        if (pressed !== value)
            pressed = value
    }

    Item {
        id: holder
        anchors.fill: parent
        scale: root.pressed ? 0.975 : 1.0
        opacity: root.pressed ? 0.78 : 1.0
        Behavior on scale {
            NumberAnimation {
                duration: root.motion ? 115 : 0
                easing.type: root.pressed ? Easing.OutCubic : Easing.OutBack
            }
        }
        Behavior on opacity {
            NumberAnimation { duration: root.motion ? 100 : 0 }
        }
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: function (mouse) { if (mouse.button === Qt.LeftButton) root.setPressed(true) }
        onReleased: root.setPressed(false)
        onCanceled: root.setPressed(false)
        onClicked: function (mouse) {
            if (mouse.button === Qt.RightButton) {
                if (typeof root.secondaryTapAction === "function")
                    root.secondaryTapAction()
            } else if (typeof root.tapAction === "function") {
                root.tapAction()
            }
        }
        onPressAndHold: function (mouse) {
            if (mouse.button === Qt.LeftButton && typeof root.longPressAction === "function")
                root.longPressAction()
        }
    }
}
