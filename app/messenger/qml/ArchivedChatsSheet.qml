import QtQuick
import Kestalunid

// The hidden archive: every archived chat, reloaded each time the sheet opens. A row opens
// its chat (the sheet closes with its id); the button of a row brings it back from the archive.
BottomSheet {
    id: sheet
    objectName: "archivedChatsSheet"
    property QtObject appState: null
    property QtObject operations: null
    property bool loadRunning: true
    readonly property QtObject ops: operations ? operations : Program.operations
    heightFraction: 0.82
    closeName: "Закрыть архив"

    Component.onCompleted: {
        const load = ops.loadChats(sheet, true)
        load.finished.connect(function () { sheet.loadRunning = false })
    }

    ChatListModel {
        id: archived
        appState: sheet.appState
        archived: true
        applyFilter: false
    }

    Item {
        width: sheet.bodyWidth
        height: sheet.availableHeight

        Item {
            id: header
            width: parent.width
            height: 48
            Text {
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                text: "Скрытый архив"
                font: Kilm.kilmText(20, { weight: Font.Bold }).font
                color: Kilm.theme.onSurface
            }
            KilmRoundButton {
                objectName: "closeArchive"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                iconName: "close"
                label: "Закрыть"
                diameter: 40
                onTriggered: sheet.close(undefined)
            }
        }

        KilmSpinner {
            anchors.centerIn: parent
            width: 32
            height: 32
            visible: sheet.loadRunning && archived.sourceCount === 0
        }
        EmptyState {
            objectName: "archiveEmpty"
            anchors.centerIn: parent
            width: parent.width - 32
            visible: !sheet.loadRunning && archived.sourceCount === 0
            icon: "archive"
            title: "Скрытый архив пуст"
            message: "Скрытые чаты появятся здесь."
        }
        ListView {
            id: rows
            objectName: "archivedList"
            anchors.top: header.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            clip: true
            model: archived
            visible: archived.count > 0
            activeFocusOnTab: true
            keyNavigationEnabled: true
            Keys.onReturnPressed: if (currentItem) currentItem.open()
            Keys.onEnterPressed: if (currentItem) currentItem.open()
            delegate: Item {
                id: row
                required property int index
                required property string chatId
                required property string title
                required property var avatarUrl
                required property bool peerIsBot
                objectName: "archived_" + chatId
                width: ListView.view.width
                height: 68
                function open() { sheet.close(chatId) }
                Rectangle {
                    anchors.fill: parent
                    radius: 12
                    color: tap.hovered ? Kilm.theme.hover : "transparent"
                    border.width: row.ListView.isCurrentItem && rows.activeFocus ? 2 : 0
                    border.color: Kilm.theme.accent
                }
                HoverHandler { id: tap }
                TapHandler { onTapped: row.open() }
                Accessible.role: Accessible.ListItem
                Accessible.name: title
                Accessible.onPressAction: row.open()
                UserAvatar {
                    id: avatar
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    name: row.title
                    avatarUrl: row.avatarUrl
                    radiusSize: 23
                }
                Column {
                    anchors.left: avatar.right
                    anchors.leftMargin: 12
                    anchors.right: restore.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    Row {
                        spacing: 6
                        width: parent.width
                        Text {
                            width: Math.min(implicitWidth, parent.width - (bot.visible ? bot.width + 6 : 0))
                            text: row.title
                            elide: Text.ElideRight
                            font: Kilm.kilmText(15, { weight: Font.DemiBold }).font
                            color: Kilm.theme.onSurface
                        }
                        BotBadge { id: bot; visible: row.peerIsBot; anchors.verticalCenter: parent.verticalCenter }
                    }
                    Text {
                        text: "В архиве"
                        font: Kilm.kilmText(12).font
                        color: Kilm.secondaryText
                    }
                }
                KilmRoundButton {
                    id: restore
                    objectName: "unarchive_" + row.chatId
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: "unarchive"
                    label: "Вернуть из архива"
                    diameter: 40
                    onTriggered: {
                        const operation = sheet.ops.setChatArchived(sheet, row.chatId, false)
                        operation.failed.connect(function (message) { Kilm.notice(sheet, message) })
                    }
                }
            }
        }
    }
}
