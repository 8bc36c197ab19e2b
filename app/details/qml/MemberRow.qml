import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// One member of the group list, drawn as a row of a grouped card (the first and the last row
// round its corners): the picture with the online dot, the name with the bot badge, the user
// name and role, and the overflow button when the viewer may act on this member.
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

    Item {
        id: card
        width: parent.width
        height: 64
        clip: true
        // one card through all rows: it reaches past the rows above and below, so only the
        // first and the last row show its rounded ends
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

        UserAvatar {
            id: avatar
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            name: row.displayName
            avatarUrl: row.avatarUrl !== "" ? row.avatarUrl : null
            radiusSize: 23
            online: row.online
        }
        Column {
            anchors.left: avatar.right
            anchors.leftMargin: 12
            anchors.right: more.visible ? more.left : parent.right
            anchors.rightMargin: more.visible ? 4 : 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Row {
                width: parent.width
                spacing: 6
                Text {
                    id: name
                    width: Math.min(implicitWidth, parent.width - (badge.visible ? badge.width + 6 : 0))
                    text: row.displayName
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    font: Kilm.kilmText(15, { weight: Font.DemiBold }).font
                    color: Kilm.theme.onSurface
                }
                BotBadge {
                    id: badge
                    visible: row.isBot
                    anchors.verticalCenter: name.verticalCenter
                }
            }
            Text {
                width: parent.width
                text: row.subtitle
                elide: Text.ElideRight
                textFormat: Text.PlainText
                font: Kilm.kilmText(13).font
                color: Kilm.secondaryText
            }
        }
        KilmRoundButton {
            id: more
            objectName: "memberMenuButton_" + row.userId
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            visible: row.hasMenu
            diameter: 40
            iconName: "more-vert"
            label: "Действия с участником"
            onTriggered: if (typeof row.menuAction === "function") row.menuAction(more)
        }
    }
}
