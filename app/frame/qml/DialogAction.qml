import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// A text button of a dialog's action row. Pressed with a click, Enter or Space.
AbstractButton {
    id: root
    property bool danger: false
    // The confirming action of a dialog may be a filled accent button.
    property bool filled: false
    signal triggered()
    readonly property var style: Kilm.kilmText(14, { weight: Font.DemiBold,
        color: !enabled ? Kilm.secondaryText : filled ? Kilm.textOnAccent : danger ? Kilm.danger : Kilm.theme.accent })

    implicitWidth: label.implicitWidth + 24
    implicitHeight: 40
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: text

    function activate() {
        if (enabled)
            triggered()
    }
    onClicked: activate()
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()

    background: Rectangle {
        radius: 10
        color: root.filled ? (root.enabled ? Kilm.theme.accent : Kilm.alpha(Kilm.theme.accent, 0.2))
                           : root.hovered ? Kilm.theme.hover : "transparent"
        opacity: root.filled && root.pressed ? 0.85 : 1
        FocusRing { control: root; cornerRadius: 10 }
    }
    contentItem: Text {
        id: label
        text: root.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font: root.style.font
        color: root.style.color
    }
}
