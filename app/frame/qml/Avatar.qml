import QtQuick
import Kestalunid

// A filled circle with the initials of a name ("?" when it has none).
Rectangle {
    id: root
    property string name
    property real radiusSize: 20
    property color background: Kilm._avatarColor(name)
    readonly property string initials: Kilm.avatarInitials(name)

    width: radiusSize * 2
    height: radiusSize * 2
    radius: radiusSize
    color: background
    Accessible.role: Accessible.Graphic
    Accessible.name: name

    Text {
        anchors.centerIn: parent
        text: root.initials
        color: "#09090B"
        font.family: Kilm.fontFamily
        font.pixelSize: Math.max(1, 0.65 * root.radiusSize * Kilm.textScale)
        font.weight: Font.DemiBold
    }
}
