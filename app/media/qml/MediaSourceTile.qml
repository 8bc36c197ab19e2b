import QtQuick
import Kestalunid

// One row of the source sheet: the icon in a tinted rounded square, title over subtitle.
Item {
    id: root
    property string icon
    property string title
    property string subtitle
    property var tapAction: null

    width: parent ? parent.width : 320
    height: 60
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: if (typeof tapAction === "function") tapAction()

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: mouse.pressed ? Kilm.alpha(Kilm.theme.primary, 0.08) : mouse.containsMouse ? Kilm.theme.hover : "transparent"
    }
    Rectangle {
        id: badge
        x: 10
        width: 40
        height: 40
        radius: 12
        anchors.verticalCenter: parent.verticalCenter
        color: Kilm.alpha(Kilm.theme.primary, 0.12)
        KilmIcon {
            anchors.centerIn: parent
            name: root.icon
            size: 21
            color: Kilm.theme.primary
        }
    }
    Column {
        anchors.left: badge.right
        anchors.leftMargin: 14
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: parent.width
            elide: Text.ElideRight
            text: root.title
            font: Kilm.kilmText(14, { weight: Font.DemiBold }).font
            color: Kilm.theme.onSurface
        }
        Text {
            width: parent.width
            elide: Text.ElideRight
            text: root.subtitle
            font: Kilm.kilmText(11).font
            color: Kilm.secondaryText
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: if (typeof root.tapAction === "function") root.tapAction()
    }
}
