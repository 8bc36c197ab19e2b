import QtQuick
import Kestalunid

// The keyboard focus ring around a control: a 2-wide accent outline just outside its box,
// drawn while the control has focus that came from the keyboard. Placed in the control or in
// its background (which covers it).
Rectangle {
    property Item control: parent
    property real cornerRadius: 12
    anchors.fill: parent
    anchors.margins: -3
    radius: cornerRadius + 3
    color: "transparent"
    border.width: 2
    border.color: Kilm.theme.accent
    visible: control && control.visualFocus === true
}
