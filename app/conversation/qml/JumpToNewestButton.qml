import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// A round button over the bottom of the list that goes to the newest message; a pill with the
// number of messages that came in meanwhile.
AbstractButton {
    id: button
    objectName: "jumpToNewest"
    property int count: 0
    property var tapAction: null
    readonly property string label: count > 0 ? "К новым сообщениям: " + count : "К последним сообщениям"

    implicitWidth: 44
    implicitHeight: 44
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    text: label
    Accessible.name: label
    ToolTip.visible: hovered
    ToolTip.text: label
    ToolTip.delay: 500

    function activate() {
        if (typeof tapAction === "function")
            tapAction()
    }
    onClicked: activate()
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()

    background: Rectangle {
        radius: width / 2
        color: Kilm.theme.surface
        border.width: 1
        border.color: Kilm.theme.divider
        Rectangle {
            // a soft shadow under the button
            z: -1
            anchors.fill: parent
            anchors.topMargin: 3
            anchors.bottomMargin: -3
            radius: width / 2
            color: Qt.rgba(0, 0, 0, 0.22)
        }
        FocusRing { control: button; cornerRadius: width / 2 }
    }
    contentItem: Item {
        KilmIcon {
            anchors.centerIn: parent
            name: "arrow-down"
            size: 22
            color: Kilm.theme.onSurface
            opacity: button.pressed ? 0.6 : 1
        }
    }
    Rectangle {
        objectName: "newCount"
        visible: button.count > 0
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.top
        height: 20
        width: Math.max(20, countText.implicitWidth + 10)
        radius: 10
        color: Kilm.theme.accent
        Text {
            id: countText
            anchors.centerIn: parent
            text: button.count > 999 ? "999+" : String(button.count)
            font: Kilm.kilmText(11, { weight: Font.Bold }).font
            color: Kilm.textOnAccent
        }
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
