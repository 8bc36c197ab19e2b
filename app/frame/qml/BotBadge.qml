import QtQuick
import Kestalunid

// The small "БОТ" pill that marks bots.
Rectangle {
    id: root
    property color tint: Kilm.theme.accent
    implicitWidth: row.implicitWidth + 10
    implicitHeight: 14
    width: implicitWidth
    height: implicitHeight
    radius: 7
    color: Kilm.alpha(tint, 0.14)
    border.width: 1
    border.color: Kilm.alpha(tint, 0.34)
    Accessible.role: Accessible.StaticText
    Accessible.name: "Официальный бот"

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 2
        KilmIcon { name: "bolt"; size: 11; color: root.tint; anchors.verticalCenter: parent.verticalCenter }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "БОТ"
            color: root.tint
            font.family: Kilm.fontFamily
            font.pixelSize: Math.max(1, 8 * Kilm.textScale)
            font.weight: Font.ExtraBold
            font.letterSpacing: 0.35
        }
    }
}
