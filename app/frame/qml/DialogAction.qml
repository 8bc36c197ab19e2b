import QtQuick
import Kestalunid

// A text button of a dialog's action row.
Item {
    id: root
    property string text
    property bool danger: false
    // The confirming action of a dialog may be a filled accent button.
    property bool filled: false
    signal triggered()
    readonly property var style: Kilm.kilmText(14, { weight: Font.DemiBold,
        color: !enabled ? Kilm.secondaryText : filled ? Kilm.textOnAccent : danger ? Kilm.danger : Kilm.theme.accent })

    implicitWidth: label.implicitWidth + 24
    implicitHeight: 40
    width: implicitWidth
    height: implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) triggered()

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: root.filled ? (root.enabled ? Kilm.theme.accent : Kilm.alpha(Kilm.theme.accent, 0.2))
                           : mouse.containsMouse ? Kilm.theme.hover : "transparent"
        opacity: root.filled && mouse.pressed ? 0.85 : 1
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: root.text
        font: root.style.font
        color: root.style.color
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.triggered()
    }
}
