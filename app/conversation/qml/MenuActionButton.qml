import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// A floating-menu row that the keyboard reaches: Tab or the arrow keys move to it, Enter or
// Space press it, and the focus ring shows where the keyboard is.
AbstractButton {
    id: button
    property string iconName
    property string label
    property bool destructive: false
    property var tapAction: null

    width: parent ? parent.width : 260
    implicitHeight: 52
    text: label
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.MenuItem
    Accessible.name: label

    function activate() {
        if (typeof tapAction === "function")
            tapAction()
    }
    onClicked: activate()
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()
    Keys.onUpPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
    Keys.onDownPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)

    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.margins: 3
            radius: 12
            color: "transparent"
            border.width: 2
            border.color: Kilm.theme.accent
            visible: button.visualFocus
        }
    }
    contentItem: FloatingActionRow {
        icon: button.iconName
        label: button.label
        destructive: button.destructive
        tapAction: button.activate
    }
}
