import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// A settings slider in the accent colour: `moveAction(value)` stores what the user moved it
// to. The arrow keys move it by a step; the focus ring shows keyboard focus.
Slider {
    id: slider
    property string label
    property var moveAction: null
    implicitWidth: 240
    implicitHeight: 36
    focusPolicy: Qt.StrongFocus
    Accessible.name: label
    live: true
    onMoved: {
        if (typeof moveAction === "function")
            moveAction(value)
    }
    background: Rectangle {
        x: slider.leftPadding
        y: slider.topPadding + slider.availableHeight / 2 - height / 2
        width: slider.availableWidth
        height: 4
        radius: 2
        color: Kilm.theme.dark ? "#3F3F46" : "#D4D4D8"
        Rectangle {
            width: slider.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: Kilm.theme.accent
        }
    }
    handle: Rectangle {
        x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
        y: slider.topPadding + slider.availableHeight / 2 - height / 2
        width: 20
        height: 20
        radius: 10
        color: "white"
        border.width: 1
        border.color: Kilm.alpha("#000000", 0.15)
        FocusRing { control: slider; cornerRadius: 10 }
    }
}
