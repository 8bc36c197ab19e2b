import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// A text-only button (resend, change address, links, rows of text). Pressed with a click,
// Enter or Space; without an action, or disabled, it is shown faded and does nothing.
AbstractButton {
    id: root
    property string label
    property var tapAction: null
    property color color: Kilm.secondaryText
    property int size: 14
    readonly property bool active: enabled && typeof tapAction === "function"

    implicitWidth: caption.implicitWidth + 16
    implicitHeight: 36
    text: label
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.name: label

    function tap() {
        if (active)
            tapAction()
    }
    onClicked: tap()
    Keys.onReturnPressed: tap()
    Keys.onEnterPressed: tap()

    background: Item {
        FocusRing { control: root; cornerRadius: 8 }
    }
    contentItem: Text {
        id: caption
        text: root.label
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font: Kilm.kilmText(root.size, { weight: Font.Medium }).font
        color: root.color
        opacity: root.active ? (root.pressed ? 0.7 : 1) : 0.45
    }
    HoverHandler { cursorShape: root.active ? Qt.PointingHandCursor : Qt.ArrowCursor }
}
