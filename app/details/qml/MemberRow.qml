import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// One member of the group list, drawn as a row of a grouped card (the first and the last row
// round its corners): the picture with the online dot, the name with the bot badge, the user
// name and role, and the overflow button when the viewer may act on this member.
// A group may list a thousand members and every visible row is drawn again in each frame of a
// scroll, so the row is flat: plain fills and lines (rounded pieces only at the card's two
// ends, nothing clipped), the bot badge shown only for bots, and a bare icon button.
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

    // the card: the first and the last row draw its rounded ends; its straight part is a fill
    // with 1-wide sides in the divider colour
    Rectangle {
        id: card
        width: parent.width
        height: 64
        color: row.first || row.last ? Kilm.theme.surface : "transparent"
        border.width: row.first || row.last ? 1 : 0
        border.color: Kilm.theme.divider
        radius: row.first || row.last ? 16 : 0
        // a row that is both first and last is the whole card
        Rectangle {
            visible: !(row.first && row.last)
            y: row.first ? parent.height - 16 : 0
            width: parent.width
            height: row.first || row.last ? 16 : parent.height
            color: Kilm.theme.divider
            Rectangle {
                x: 1
                width: parent.width - 2
                height: parent.height
                color: Kilm.theme.surface
            }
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
