import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// A small action of a profile header (call, video, mute, search …): a 50 × 44 rounded box
// with a white icon, and the label 5 below it. The box and the label are one button: a
// click, Enter or Space runs `tapAction`.
AbstractButton {
    id: root
    property string iconName
    property string label
    property var tapAction: null
    readonly property var labelStyle: Kilm.kilmText(10, { color: "#FFFFFF" })

    implicitWidth: Math.max(50, caption.implicitWidth)
    implicitHeight: 44 + 5 + caption.implicitHeight
    padding: 0
    text: label
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: label

    function tap() {
        if (enabled && typeof tapAction === "function")
            tapAction()
    }
    onClicked: tap()
    Keys.onReturnPressed: tap()
    Keys.onEnterPressed: tap()

    background: Item {}
    contentItem: Item {
        Rectangle {
            id: box
            objectName: "quickActionBox"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 50
            height: 44
            radius: 16
            color: root.hovered ? Qt.rgba(0, 0, 0, 0.28) : Qt.rgba(0, 0, 0, 0.2)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.12)
            opacity: root.pressed ? 0.75 : 1
            KilmIcon {
                anchors.centerIn: parent
                name: root.iconName
                size: 23
                color: "#FFFFFF"
            }
            FocusRing { control: root; cornerRadius: 16 }
        }
        Text {
            id: caption
            anchors.top: box.bottom
            anchors.topMargin: 5
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.label
            textFormat: Text.PlainText
            font: root.labelStyle.font
            color: root.labelStyle.color
        }
    }
}
