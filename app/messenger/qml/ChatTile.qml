import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// One chat of the list: avatar with the online dot, pin and star marks, the title with the bot
// badge, the time of the last message, its preview and the unread pill. A click opens the
// chat; a right click, a long press or the context-menu key open its menu.
AbstractButton {
    id: tile
    property string chatId
    property string title
    property var avatarUrl: null
    property bool peerOnline: false
    property bool peerIsBot: false
    property bool pinned: false
    property bool favorite: false
    property string timeLabel
    property string preview
    property int unreadCount: 0
    property string unreadLabel
    property bool selected: false
    // Drawn as the list's keyboard position.
    property bool current: false
    property var tapAction: null
    // Called with the tile and the point (in the tile) where the menu was asked for.
    property var menuAction: null
    readonly property bool motion: KilmPlatform.motionAllowed(tile)

    implicitWidth: 360
    implicitHeight: 72
    hoverEnabled: true
    focusPolicy: Qt.NoFocus // the list takes the keyboard and moves through its rows
    Accessible.role: Accessible.ListItem
    Accessible.name: title + (unreadCount > 0 ? ", непрочитанных: " + unreadLabel : "") + ", " + preview
    Accessible.selected: selected
    Accessible.onPressAction: tap()

    function tap() {
        if (typeof tapAction === "function")
            tapAction()
    }
    function openMenu(x, y) {
        if (typeof menuAction === "function")
            menuAction(tile, x, y)
    }

    onClicked: tap()
    onPressAndHold: openMenu(width / 2, height / 2)

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: function (eventPoint) { tile.openMenu(eventPoint.position.x, eventPoint.position.y) }
    }

    background: Rectangle {
        radius: 14
        color: tile.selected ? Kilm.alpha(Kilm.theme.accent, 0.11)
                             : (tile.hovered || tile.pressed ? Kilm.theme.hover : "transparent")
        Behavior on color {
            enabled: tile.motion
            ColorAnimation { duration: 180; easing.type: Easing.OutCubic }
        }
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: "transparent"
            visible: tile.current
            border.width: 2
            border.color: Kilm.theme.accent
        }
    }

    contentItem: Item {
        scale: tile.pressed && tile.motion ? 0.985 : 1
        Behavior on scale { NumberAnimation { duration: 120 } }
        UserAvatar {
            id: avatar
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            name: tile.title
            avatarUrl: tile.avatarUrl
            radiusSize: 23
            online: tile.peerOnline
        }
        Row {
            id: firstLine
            anchors.left: avatar.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 12
            y: 15
            spacing: 4
            readonly property real fixedWidth: (pin.visible ? pin.width + spacing : 0) + (star.visible ? star.width + spacing : 0)
                                              + (badge.visible ? badge.width + 6 : 0) + time.width + 8
            KilmIcon {
                id: pin
                objectName: "pinMark"
                visible: tile.pinned
                name: "pin-filled"
                size: 13
                color: Kilm.theme.accent
                anchors.verticalCenter: parent.verticalCenter
            }
            KilmIcon {
                id: star
                objectName: "favoriteMark"
                visible: tile.favorite
                name: "star-filled"
                size: 14
                color: Kilm.theme.accent
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: titleText
                width: Math.min(implicitWidth, firstLine.width - firstLine.fixedWidth)
                text: tile.title
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Kilm.kilmText(15, { weight: Font.DemiBold }).font
                color: Kilm.theme.onSurface
            }
            Item { width: 2; height: 1; visible: badge.visible }
            BotBadge {
                id: badge
                visible: tile.peerIsBot
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Text {
            id: time
            anchors.right: parent.right
            anchors.rightMargin: 12
            y: 17
            text: tile.timeLabel
            font: Kilm.kilmText(11).font
            color: "#71717A"
        }
        Text {
            id: previewText
            objectName: "preview"
            anchors.left: avatar.right
            anchors.leftMargin: 12
            anchors.right: pill.visible ? pill.left : parent.right
            anchors.rightMargin: pill.visible ? 8 : 12
            y: 40
            text: tile.preview
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
            font: Kilm.kilmText(12).font
            color: Kilm.secondaryText
        }
        Rectangle {
            id: pill
            objectName: "unreadPill"
            visible: tile.unreadCount > 0
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: previewText.verticalCenter
            height: count.implicitHeight + 4
            width: Math.max(20, count.implicitWidth + 12)
            radius: 12
            color: Kilm.theme.accent
            Text {
                id: count
                anchors.centerIn: parent
                text: tile.unreadLabel
                font: Kilm.kilmText(10, { weight: Font.Bold }).font
                color: "#09090B"
            }
        }
    }
}
