import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// A choice chip of the chat filters: outlined, or filled with the accent when chosen.
AbstractButton {
    id: chip
    property string label
    property var tapAction: null
    checkable: false
    implicitHeight: 32
    implicitWidth: caption.implicitWidth + 28
    text: label
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.RadioButton
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: checked
    onClicked: if (typeof tapAction === "function") tapAction()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        radius: 16
        color: chip.checked ? Kilm.alpha(Kilm.theme.accent, 0.18) : (chip.hovered ? Kilm.theme.hover : "transparent")
        border.width: 1
        border.color: chip.checked ? Kilm.theme.accent : Kilm.theme.fieldOutline
        FocusRing { control: chip; cornerRadius: 18 }
    }
    contentItem: Text {
        id: caption
        text: chip.label
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font: Kilm.kilmText(13, { weight: chip.checked ? Font.DemiBold : Font.Normal }).font
        color: chip.checked ? Kilm.theme.accent : Kilm.theme.onSurface
    }
}
