import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// A round filled button of the call screen: 58 by 58 with a 27-point icon, its label as
// tooltip and accessible name; dark grey unless a colour is given.
AbstractButton {
    id: button
    property string iconName
    property string label
    property color fill: "#2C2C33"
    property color iconColor: "#FFFFFF"
    property var tapAction: null

    implicitWidth: 58
    implicitHeight: 58
    text: label
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: label
    Accessible.role: Accessible.Button
    Accessible.onPressAction: activate()

    function activate() {
        if (enabled && typeof tapAction === "function")
            tapAction()
    }
    onClicked: activate()
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()

    background: Rectangle {
        radius: width / 2
        color: button.fill
        opacity: !button.enabled ? 0.45 : button.pressed ? 0.75 : button.hovered ? 0.9 : 1
        FocusRing { control: button; cornerRadius: button.width / 2 }
    }
    contentItem: Item {
        KilmIcon {
            anchors.centerIn: parent
            name: button.iconName
            size: 27
            color: button.iconColor
        }
    }
    ToolTip.visible: hovered && label !== ""
    ToolTip.text: label
    ToolTip.delay: 500
}
