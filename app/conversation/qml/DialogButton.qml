import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// A button of the dark floating dialogs: filled in the accent colour, or a faint white one.
AbstractButton {
    id: button
    property string label
    property bool filled: false
    property var tapAction: null

    implicitWidth: caption.implicitWidth + 32
    implicitHeight: 44
    text: label
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.name: label

    function activate() {
        if (enabled && typeof tapAction === "function")
            tapAction()
    }
    onClicked: activate()
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()

    background: Rectangle {
        radius: 12
        color: button.filled ? Kilm.theme.accent : Qt.rgba(1, 1, 1, button.hovered ? 0.12 : 0.08)
        opacity: button.pressed ? 0.8 : (button.enabled ? 1 : 0.45)
        FocusRing { control: button; cornerRadius: 12 }
    }
    contentItem: Text {
        id: caption
        text: button.label
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font: Kilm.kilmText(15, { weight: Font.DemiBold }).font
        color: button.filled ? Kilm.textOnAccent : "#F3F3F7"
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
