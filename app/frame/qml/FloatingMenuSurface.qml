import QtQuick
import Kestalunid

// The dark panel of the floating menus.
Item {
    id: root
    default property alias content: column.data
    property real menuWidth: 260
    width: menuWidth
    implicitHeight: column.implicitHeight
    height: implicitHeight

    Rectangle {
        // the drop shadow, 12 below
        anchors.fill: parent
        anchors.topMargin: 12
        anchors.bottomMargin: -12
        radius: 20
        color: Qt.rgba(0, 0, 0, 0.28)
    }
    Rectangle {
        anchors.fill: parent
        radius: 20
        color: Qt.rgba(0x20 / 255, 0x21 / 255, 0x26 / 255, 0.94)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.10)
    }
    Column {
        id: column
        width: root.width
        topPadding: 6
        bottomPadding: 6
    }
}
