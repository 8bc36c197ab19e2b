import QtQuick
import Kestalunid

// One transient notice at the bottom of the window (made by Kilm.notice). It takes no
// pointer input, so taps reach the screen below, and goes away 2300 ms after it appeared.
Item {
    id: notice
    property string text
    readonly property var style: Kilm.kilmText(13, { weight: Font.Medium })

    anchors.fill: parent
    z: 1000000
    enabled: false
    objectName: "kilmNotice"

    Rectangle {
        id: box
        readonly property real maxWidth: Math.min(420, notice.width - 36)
        width: Math.min(maxWidth, label.implicitWidth + 30)
        height: label.implicitHeight + 24
        anchors.horizontalCenter: parent.horizontalCenter
        y: notice.height - 18 - height + offset
        property real offset: 12
        opacity: 0
        radius: 14
        color: "#202026"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.12)

        Rectangle {
            z: -1
            anchors.fill: parent
            anchors.topMargin: 4
            anchors.bottomMargin: -4
            radius: parent.radius
            color: Qt.rgba(0, 0, 0, 0.35)
        }

        Text {
            id: label
            width: box.maxWidth - 30
            x: 15
            anchors.verticalCenter: parent.verticalCenter
            text: notice.text
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: notice.style.font
            color: notice.style.color
            lineHeight: notice.style.height
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
            onImplicitWidthChanged: width = Math.min(box.maxWidth - 30, implicitWidth)
            Component.onCompleted: width = Math.min(box.maxWidth - 30, implicitWidth)
        }

        ParallelAnimation {
            running: true
            NumberAnimation { target: box; property: "opacity"; from: 0; to: 1; duration: 220; easing.type: Easing.OutCubic }
            NumberAnimation { target: box; property: "offset"; from: 12; to: 0; duration: 220; easing.type: Easing.OutCubic }
        }
    }

    Timer {
        interval: 2300
        running: true
        onTriggered: notice.destroy()
    }
}
