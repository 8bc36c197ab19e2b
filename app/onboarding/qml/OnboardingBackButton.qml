import QtQuick
import Kestalunid

// The way back from a sign-in page that was opened above another one.
Item {
    id: root
    property var tapAction: null
    width: 40
    height: 40
    Accessible.role: Accessible.Button
    Accessible.name: "Назад"

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: mouse.containsMouse ? Kilm.theme.hover : "transparent"
    }
    KilmIcon {
        anchors.centerIn: parent
        name: "arrow-back"
        size: 22
        color: Kilm.theme.onSurface
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: if (typeof root.tapAction === "function") root.tapAction()
    }
}
