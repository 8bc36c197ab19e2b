import QtQuick
import Kestalunid

// The dialog card: title, message and a right-aligned row of actions.
Rectangle {
    id: card
    property string title
    property string message
    // An icon of assets/icons above the title (in the accent colour); none when empty.
    property string icon
    property real iconSize: 28
    // The message as text that can be selected and copied (a long one scrolls).
    property bool selectable: false
    property list<Item> actions
    readonly property alias actionRow: row
    onActionsChanged: placeActions()
    Component.onCompleted: placeActions()
    function placeActions() {
        for (let i = 0; i < actions.length; ++i)
            actions[i].parent = row
    }
    readonly property var messageStyle: Kilm.kilmText(13, { color: Kilm.secondaryText, height: 1.5 })
    readonly property var titleStyle: Kilm.kilmText(19, { color: Kilm.theme.onSurface, weight: Font.Bold })

    width: Math.min(360, (parent ? parent.width : 416) - 56)
    height: content.implicitHeight + 20 + 14
    color: Kilm.theme.surface
    radius: 20
    border.width: 1
    border.color: Kilm.theme.divider
    Accessible.role: Accessible.Dialog
    Accessible.name: title

    Rectangle {
        z: -1
        anchors.fill: parent
        anchors.topMargin: 8
        anchors.bottomMargin: -8
        radius: parent.radius
        color: Qt.rgba(0, 0, 0, 0.3)
    }

    Column {
        id: content
        x: 20
        y: 20
        width: card.width - 40
        KilmIcon {
            visible: card.icon !== ""
            name: card.icon
            size: card.iconSize
            color: Kilm.theme.accent
        }
        Item { width: 1; height: card.icon !== "" ? 12 : 0 }
        Text {
            width: parent.width
            text: card.title
            wrapMode: Text.Wrap
            font: card.titleStyle.font
            color: card.titleStyle.color
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Item { width: 1; height: 9 }
        Text {
            visible: !card.selectable
            width: parent.width
            text: card.selectable ? "" : card.message
            wrapMode: Text.Wrap
            font: card.messageStyle.font
            color: card.messageStyle.color
            lineHeight: card.messageStyle.height
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Flickable {
            visible: card.selectable
            width: parent.width
            height: visible ? Math.min(selectableText.implicitHeight, 360) : 0
            contentHeight: selectableText.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            TextEdit {
                id: selectableText
                objectName: "dialogSelectableText"
                width: parent.width
                text: card.selectable ? card.message : ""
                readOnly: true
                selectByMouse: true
                selectByKeyboard: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font: Kilm.kilmText(15).font
                color: Kilm.theme.onSurface
                selectionColor: Kilm.alpha(Kilm.theme.accent, 0.35)
                selectedTextColor: Kilm.theme.onSurface
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Item { width: 1; height: row.width > 0 ? 18 : 0 }
        Row {
            id: row
            anchors.right: parent.right
            spacing: 8
        }
    }
}
