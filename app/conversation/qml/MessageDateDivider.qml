import QtQuick
import Kestalunid

// The day above the first message of a calendar day: a centred pill ("Сегодня", "5 марта").
Item {
    id: divider
    property string label
    implicitWidth: pill.width
    implicitHeight: pill.height + 18
    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Rectangle {
        id: pill
        anchors.centerIn: parent
        width: text.implicitWidth + 20
        height: text.implicitHeight + 8
        radius: 12
        color: Kilm.alpha(Kilm.theme.surface, 0.88)
        border.width: 1
        border.color: Kilm.theme.divider
        Text {
            id: text
            anchors.centerIn: parent
            text: divider.label
            font: Kilm.kilmFont(11, Font.DemiBold)
            color: Kilm.secondaryText
        }
    }
}
