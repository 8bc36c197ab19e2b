import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// A round icon button of the media viewer's bar; its label is the tooltip and the
// accessible name. While busy it shows a small ring instead of the icon.
Item {
    id: button
    property string icon
    property string label
    property bool busy: false
    // The label as a tooltip on hover (the back arrow needs none).
    property bool tip: true
    signal triggered()

    width: 48
    height: 48
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: if (enabled) triggered()

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: mouse.containsMouse && button.enabled ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
    }
    KilmIcon {
        anchors.centerIn: parent
        visible: !button.busy
        name: button.icon
        size: 22
        color: button.enabled ? "white" : Qt.rgba(1, 1, 1, 0.4)
    }
    KilmSpinner {
        anchors.centerIn: parent
        visible: button.busy
        width: 18
        height: 18
        color: "white"
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: if (button.enabled) button.triggered()
    }
    ToolTip.visible: tip && mouse.containsMouse && label !== ""
    ToolTip.text: label
    ToolTip.delay: 500
}
