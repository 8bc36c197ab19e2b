import QtQuick
import Kestalunid

// One row of a floating menu; destructive rows are red. The whole row is the tap target.
Item {
    id: root
    property string icon
    property string label
    property var tapAction: null
    property bool destructive: false
    readonly property color tint: destructive ? "#FF5B65" : "#F3F3F7"

    width: parent ? parent.width : 260
    height: 52
    Accessible.role: Accessible.MenuItem
    Accessible.name: label
    Accessible.onPressAction: mouse.clicked(null)

    Rectangle {
        anchors.fill: parent
        color: mouse.containsMouse ? Qt.rgba(1, 1, 1, 0.05) : "transparent"
    }
    KilmIcon {
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        name: root.icon
        size: 22
        color: Kilm.alpha(root.tint, 0.9)
    }
    Text {
        x: 16 + 22 + 14
        width: root.width - x - 16
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        elide: Text.ElideRight
        color: root.tint
        font: Kilm.kilmText(17).font
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: if (typeof root.tapAction === "function") root.tapAction()
    }
}
