import QtQuick
import Kestalunid

// A picture of a message that cannot be shown: a box with a broken-picture mark.
Rectangle {
    id: box
    property color tint: Kilm.secondaryText
    implicitWidth: 180
    implicitHeight: 100
    radius: 10
    color: Qt.rgba(0, 0, 0, 0.10)
    border.width: 1
    border.color: Kilm.alpha(tint, 0.18)
    Accessible.role: Accessible.Graphic
    Accessible.name: "Изображение недоступно"

    KilmIcon {
        anchors.centerIn: parent
        name: "broken-image"
        size: 30
        color: Kilm.alpha(box.tint, 0.8)
    }
}
