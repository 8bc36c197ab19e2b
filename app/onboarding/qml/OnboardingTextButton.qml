import QtQuick
import Kestalunid

// A text-only button of the sign-in and registration forms (resend, change address, links).
Item {
    id: root
    property string label
    property var tapAction: null
    property color color: Kilm.secondaryText
    property bool enabled: true
    property int size: 14
    readonly property bool active: enabled && typeof tapAction === "function"

    implicitWidth: caption.implicitWidth + 16
    implicitHeight: 36
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: tap()

    function tap() {
        if (active)
            tapAction()
    }

    Text {
        id: caption
        anchors.centerIn: parent
        text: root.label
        font: Kilm.kilmText(root.size, { weight: Font.Medium }).font
        color: root.color
        opacity: root.active ? (mouse.pressed ? 0.7 : 1) : 0.45
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: root.active
        cursorShape: root.active ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.tap()
    }
}
