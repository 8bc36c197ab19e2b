import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// A row of a settings panel with a switch: the title, an optional subtitle and the switch at
// the end. A click, Enter or Space flips it: `toggleAction(next)` stores the new value.
AbstractButton {
    id: row
    property string title
    property string subtitle
    property bool on: true
    property var toggleAction: null

    implicitWidth: 320
    implicitHeight: Math.max(52, texts.implicitHeight + 26)
    text: title
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: on
    Accessible.name: subtitle !== "" ? title + ", " + subtitle : title

    function flip() {
        if (enabled && typeof toggleAction === "function")
            toggleAction(!on)
    }
    onClicked: flip()
    Keys.onReturnPressed: flip()
    Keys.onEnterPressed: flip()

    background: Rectangle {
        color: row.hovered || row.pressed ? Kilm.theme.hover : "transparent"
        FocusRing { control: row; cornerRadius: 10; anchors.margins: 2 }
    }
    contentItem: Item {
        Column {
            id: texts
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.right: track.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            Text {
                width: parent.width
                text: row.title
                wrapMode: Text.WordWrap
                font: Kilm.kilmText(15, { weight: Font.Medium }).font
                color: Kilm.theme.onSurface
            }
            Text {
                width: parent.width
                visible: row.subtitle !== ""
                text: row.subtitle
                wrapMode: Text.WordWrap
                font: Kilm.kilmText(13).font
                color: Kilm.secondaryText
            }
        }
        Rectangle {
            id: track
            objectName: "switchTrack"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 26
            radius: 13
            color: row.on ? Kilm.theme.accent : (Kilm.theme.dark ? "#3F3F46" : "#D4D4D8")
            Rectangle {
                width: 20
                height: 20
                radius: 10
                y: 3
                x: row.on ? parent.width - width - 3 : 3
                color: "white"
                Behavior on x { NumberAnimation { duration: KilmPlatform.motionAllowed(row) ? 120 : 0 } }
            }
        }
    }
}
