import QtQuick
import Kestalunid

// The caption above a group.
Item {
    id: root
    property string text
    readonly property var style: Kilm.kilmText(12, { weight: Font.Medium, color: Kilm.secondaryText })
    width: parent ? parent.width : label.implicitWidth + 8
    implicitHeight: label.implicitHeight + 4 + 12
    height: implicitHeight
    Text {
        id: label
        x: 4
        y: 4
        width: root.width - 8
        text: root.text
        font.family: root.style.font.family
        font.pixelSize: root.style.font.pixelSize
        font.weight: root.style.weight
        font.letterSpacing: 0.3
        color: root.style.color
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
}
