import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// A round icon button (back arrows, bar actions, the media viewer's controls). `label` is
// its accessible name and, on hover, its tooltip. Pressed with a click, Enter or Space;
// while busy it shows a small ring instead of the icon and does nothing.
AbstractButton {
    id: button
    property string iconName
    property string label
    property bool busy: false
    property int diameter: 48
    property int iconSize: 22
    property color iconColor: Kilm.theme.onSurface
    property color hoverColor: Kilm.theme.hover
    // The label as a tooltip on hover (the back arrow needs none).
    property bool tip: true
    signal triggered()

    implicitWidth: diameter
    implicitHeight: diameter
    text: label
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: label
    display: AbstractButton.IconOnly

    function activate() {
        if (enabled && !busy)
            triggered()
    }
    onClicked: activate()
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()

    background: Rectangle {
        radius: width / 2
        color: button.hovered && button.enabled ? button.hoverColor : "transparent"
        opacity: button.pressed ? 0.7 : 1
        FocusRing { control: button; cornerRadius: button.width / 2 }
    }
    contentItem: Item {
        KilmIcon {
            anchors.centerIn: parent
            visible: !button.busy
            name: button.iconName
            size: button.iconSize
            color: button.iconColor
            opacity: button.enabled ? 1 : 0.4
        }
        KilmSpinner {
            anchors.centerIn: parent
            visible: button.busy
            width: 18
            height: 18
            color: button.iconColor
        }
    }
    ToolTip.visible: tip && hovered && label !== ""
    ToolTip.text: label
    ToolTip.delay: 500
}
