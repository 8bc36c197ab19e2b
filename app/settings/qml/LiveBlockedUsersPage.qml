import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// The users this user has blocked, each with a way to unblock them.
Rectangle {
    id: page
    objectName: "LiveBlockedUsersPage"
    readonly property bool prefersPanel: true
    // The client's operations; tests and the gallery hand in a stand-in.
    property QtObject operations: null
    readonly property QtObject ops: operations ? operations : Program.operations
    readonly property Item initialFocusItem: topBar.backButton
    readonly property alias users: users

    color: Kilm.theme.background

    BlockedUserModel {
        id: users
        operations: page.ops
        onFailed: function (message) { Kilm.notice(page, message) }
    }

    KilmTopBar {
        id: topBar
        width: parent.width
        z: 1
        title: "Заблокированные"
        backAction: function () {
            const navigator = Kilm.findNavigator(page)
            if (navigator)
                navigator.close()
        }
    }

    Item {
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        KilmSpinner {
            objectName: "blockedLoading"
            anchors.centerIn: parent
            width: 28
            height: 28
            visible: users.status === FetchedListModel.Loading
        }
        EmptyState {
            objectName: "blockedFailed"
            anchors.centerIn: parent
            width: Math.min(parent.width, 420)
            visible: users.status === FetchedListModel.Failed
            icon: "cloud-off"
            title: "Не удалось загрузить список"
            message: users.errorText
            action: Component {
                KilmButton {
                    objectName: "blockedRetry"
                    label: "Повторить"
                    tapAction: function () { users.load() }
                }
            }
        }
        EmptyState {
            objectName: "blockedEmpty"
            anchors.centerIn: parent
            width: Math.min(parent.width, 420)
            visible: users.status === FetchedListModel.Empty
            icon: "block"
            title: "Список пуст"
            message: "Заблокированные пользователи появятся здесь."
        }
        PageBody {
            visible: users.status === FetchedListModel.Ready
            Rectangle {
                objectName: "blockedList"
                width: parent.width
                height: rows.height
                radius: 16
                color: Kilm.theme.surface
                border.width: 1
                border.color: Kilm.theme.divider
                Column {
                    id: rows
                    width: parent.width
                    Repeater {
                        model: users
                        delegate: Item {
                            id: row
                            required property int index
                            required property string userId
                            required property string displayName
                            required property string username
                            required property var avatarUrl
                            objectName: "blocked-" + userId
                            width: rows.width
                            implicitHeight: Math.max(70, names.implicitHeight + 24)
                            height: implicitHeight
                            Rectangle {
                                visible: row.index > 0
                                x: 16
                                width: parent.width - 32
                                height: 1
                                color: Kilm.theme.divider
                            }
                            UserAvatar {
                                id: avatar
                                x: 14
                                anchors.verticalCenter: parent.verticalCenter
                                name: row.displayName
                                avatarUrl: row.avatarUrl
                                radiusSize: 23
                            }
                            Column {
                                id: names
                                anchors.left: avatar.right
                                anchors.leftMargin: 12
                                anchors.right: unblock.left
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                Text {
                                    width: parent.width
                                    text: row.displayName
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font: Kilm.kilmText(15, { weight: Font.Medium }).font
                                    color: Kilm.theme.onSurface
                                }
                                Text {
                                    width: parent.width
                                    text: "@" + row.username
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font: Kilm.kilmText(13).font
                                    color: Kilm.secondaryText
                                }
                            }
                            KilmTextButton {
                                id: unblock
                                objectName: "unblock-" + row.userId
                                anchors.right: parent.right
                                anchors.rightMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                label: "Разблокировать"
                                color: Kilm.theme.accent
                                enabled: users.busyId === ""
                                tapAction: function () { users.unblock(row.userId) }
                            }
                        }
                    }
                }
            }
        }
    }
}
