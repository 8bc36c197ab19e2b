import QtQuick
import Kestalunid

// Somebody in the chat is typing: three dots in a pill through which a wave runs.
Rectangle {
    id: dots
    property color dotColor: Kilm.theme.accent
    property real phase: 0
    readonly property bool motion: KilmPlatform.motionAllowed(dots)

    implicitWidth: 3 * 10 + 16
    implicitHeight: 30
    width: implicitWidth
    height: implicitHeight
    color: Kilm.theme.dark ? "#1E1E23" : Kilm.theme.surface
    radius: 15
    Accessible.role: Accessible.StaticText
    Accessible.name: "Собеседник печатает"

    // The bottom-left corner is less round.
    Rectangle {
        width: 15
        height: 15
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        radius: 5
        color: parent.color
    }

    NumberAnimation on phase {
        from: 0
        to: 1
        duration: 1050
        loops: Animation.Infinite
        running: dots.visible && dots.motion
    }

    Row {
        anchors.centerIn: parent
        Repeater {
            model: 3
            delegate: Item {
                required property int index
                readonly property real wave: (Math.sin(2 * Math.PI * dots.phase - 0.8 * index) + 1) / 2
                width: 10
                height: 10
                Rectangle {
                    x: 2
                    y: 2 - 1.8 * parent.wave
                    width: 6
                    height: 6
                    radius: 3
                    color: dots.dotColor
                    opacity: 0.28 + 0.72 * parent.wave
                }
            }
        }
    }
}
