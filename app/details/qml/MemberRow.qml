import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// One member of the group list, drawn as a row of a grouped card (the first and the last row
// round its corners): the picture with the online dot, the name with the bot badge, the user
// name and role, and the overflow button when the viewer may act on this member.
// A group may list a thousand members and every visible row is drawn again in each frame of a
// scroll, so the row is flat: its parts placed directly in it (no nested columns), the bot badge
// shown only for bots, and a bare icon button.
Item {
    id: row
    property string userId
    property string displayName
    property string avatarUrl
    property bool online: false
    property bool isBot: false
    property string subtitle
    property bool hasMenu: false
    property bool first: false
    property bool last: false
    // Called with the overflow button when it is pressed.
    property var menuAction: null
    readonly property alias menuButton: more

    implicitWidth: 320
    implicitHeight: 64 + (last ? 20 : 0)
    Accessible.role: Accessible.ListItem
    Accessible.name: displayName + ", " + subtitle

    // one card through all rows: each row shows its part of a rounded card that reaches past
    // the rows above and below, so only the first and the last row show its rounded ends
    Item {
        id: card
        width: parent.width
        height: 64
        clip: true
        Rectangle {
            y: row.first ? 0 : -24
            width: parent.width
            height: parent.height + (row.first ? 0 : 24) + (row.last ? 0 : 24)
            color: Kilm.theme.surface
            radius: 16
            border.width: 1
            border.color: Kilm.theme.divider
        }
        Rectangle {
            visible: !row.first
            x: 16
            width: parent.width - 32
            height: 1
            color: Kilm.theme.divider
        }
    }

    UserAvatar {
        id: avatar
        x: 12
        y: 9
        name: row.displayName
        avatarUrl: row.avatarUrl !== "" ? row.avatarUrl : null
        radiusSize: 23
        online: row.online
    }
    Text {
        id: name
        x: 72
        y: 12
        width: Math.min(implicitWidth, textRight - x - (row.isBot ? 46 : 0))
        readonly property real textRight: row.hasMenu ? more.x - 4 : card.width - 16
        text: row.displayName
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
        font: Kilm.kilmText(15, { weight: Font.DemiBold }).font
        color: Kilm.theme.onSurface
    }
    BotBadge {
        visible: row.isBot
        x: name.x + name.width + 6
        y: name.y + (name.height - height) / 2
    }
    Text {
        x: 72
        y: 34
        width: name.textRight - x
        text: row.subtitle
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
        font: Kilm.kilmText(13).font
        color: Kilm.secondaryText
    }
    AbstractButton {
        id: more
        objectName: "memberMenuButton_" + row.userId
        x: card.width - 44
        y: 12
        width: 40
        height: 40
        visible: row.hasMenu
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        text: "Действия с участником"
        Accessible.name: text
        function activate() {
            if (typeof row.menuAction === "function")
                row.menuAction(more)
        }
        onClicked: activate()
        Keys.onReturnPressed: activate()
        Keys.onEnterPressed: activate()
        ToolTip.visible: hovered
        ToolTip.text: text
        ToolTip.delay: 500
        background: Rectangle {
            radius: 20
            color: more.hovered ? Kilm.theme.hover : "transparent"
            opacity: more.pressed ? 0.7 : 1
            FocusRing { control: more; cornerRadius: 20 }
        }
        contentItem: Item {
            KilmIcon {
                anchors.centerIn: parent
                name: "more-vert"
                size: 22
            }
        }
    }
}
