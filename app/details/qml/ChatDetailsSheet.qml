import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Shapes
import Kestalunid

// The information page of one chat, opened from the conversation's header. A direct chat
// shows the other person with calls, contacts, reporting and blocking; a group its members
// with their roles, and what the signed-in user's role allows: editing the group, adding
// members, changing roles, removing members. Both offer pinning, the archive and deleting the
// chat for oneself. The chat is shown as it was when the page opened. The whole page is one
// list, so a group of any size scrolls smoothly.
Rectangle {
    id: page
    objectName: "ChatDetailsSheet"
    property QtObject appState: null
    property var chat: ({})
    // Gallery scenes hand in members without a client state ({members, selfId}).
    property var preview: null
    readonly property Item initialFocusItem: topBar.backButton
    readonly property alias controller: controller
    readonly property alias memberList: list
    readonly property real contentWidth: Math.min(640, width - 40)
    readonly property var life: ({ alive: true })

    color: Kilm.theme.background
    Component.onDestruction: life.alive = false

    ChatDetailsController {
        id: controller
        appState: page.appState
        chat: page.chat
        onNotice: function (text) { Kilm.notice(page, text) }
        onCloseRequested: page.closePage()
    }
    Component.onCompleted: {
        if (preview)
            controller.showPreview(preview.members || [], preview.selfId || "")
    }

    function closePage() {
        const navigator = Kilm.findNavigator(page)
        if (navigator)
            navigator.close()
    }

    function startCall(kind) {
        // calls are not part of this version: the same notice as the conversation's call menu
        Kilm.notice(page, "Звонки появятся в следующей версии программы.")
    }

    function openSearch() {
        Kilm.notice(page, "Поиск открыт в чате")
        closePage()
    }

    function reportPeer() {
        if (!controller.hasPeer)
            return
        const life = page.life
        Kilm.showSheet(page, Qt.resolvedUrl("ReportReasonChoice.qml"), {}).then(function (reason) {
            if (life.alive && typeof reason === "string" && reason !== "")
                controller.reportPeer(reason)
        })
    }

    function deleteForMe() {
        const life = page.life
        Kilm.showKilmDialog(page, "Удалить чат?", "Чат и история исчезнут только у вас. У собеседников сообщения останутся.",
                            [{ text: "Отмена", result: false }, { text: "Удалить", result: true, danger: true }])
            .then(function (answer) {
                if (life.alive && answer === true)
                    controller.deleteForMe()
            })
    }

    function editGroup() {
        const life = page.life
        Kilm.showSheet(page, Qt.resolvedUrl("EditGroupDialog.qml"), {
            title: controller.title,
            avatarUrl: controller.avatarUrl !== "" ? controller.avatarUrl : null,
            description: controller.description,
            pictureRefusal: function (size) { return controller.pictureRefusal(size) }
        }).then(function (result) {
            if (life.alive && result && typeof result === "object")
                controller.saveGroup(result.name, result.description, result.picture, result.pictureName)
        })
    }

    function addMember() {
        const life = page.life
        Kilm.showSheet(page, Qt.resolvedUrl("AddGroupMemberSheet.qml"), { chatId: controller.chatId, appState: page.appState })
            .then(function (added) {
                if (life.alive && added === true)
                    controller.refreshMembers()
            })
    }

    function openMemberMenu(userId, button) {
        const entries = controller.memberMenu(userId)
        if (entries.length === 0)
            return
        const at = button.mapToItem(null, button.width, button.height)
        const life = page.life
        Kilm.showSheet(page, Qt.resolvedUrl("MemberMenu.qml"), { entries: entries, anchorX: at.x, anchorY: at.y })
            .then(function (value) {
                if (life.alive && typeof value === "string" && value !== "")
                    controller.memberAction(userId, value)
            })
    }

    KilmTopBar {
        id: topBar
        width: parent.width
        z: 2
        title: "Информация"
        backAction: function () { page.closePage() }
    }

    ListView {
        id: list
        objectName: "detailsList"
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true
        cacheBuffer: 320
        keyNavigationEnabled: false
        activeFocusOnTab: false
        ScrollBar.vertical: ScrollBar {}
        // the rows stay while the list is asked for again: a reload tells only what changed
        model: controller.isGroup ? controller.members : null

        // the control that takes the keyboard is scrolled into view
        function reveal(item) {
            let inside = false
            for (let i = item; i; i = i.parent)
                if (i === list.contentItem) {
                    inside = true
                    break
                }
            if (!inside)
                return
            const top = item.mapToItem(list.contentItem, 0, 0).y - 12
            const bottom = top + item.height + 24
            if (top < list.contentY)
                list.contentY = Math.max(list.originY, top)
            else if (bottom > list.contentY + list.height)
                list.contentY = Math.min(list.originY + list.contentHeight - list.height, bottom - list.height)
        }
        Connections {
            target: list.Window.window
            function onActiveFocusItemChanged() {
                const item = list.Window.activeFocusItem
                if (item)
                    list.reveal(item)
            }
        }

        header: Column {
            width: list.width

            DetailsHeaderBand {
                width: parent.width
                title: controller.title
                avatarUrl: controller.avatarUrl
                subtitle: controller.subtitle
                description: controller.isGroup ? controller.description : ""
                canCall: controller.canCall
                callAction: function () { page.startCall("audio") }
                videoAction: function () { page.startCall("video") }
                soundAction: function () { Kilm.notice(page, "Настройки уведомлений чата") }
                searchAction: page.openSearch
            }
            Item { width: 1; height: 20 }
            Panel {
                objectName: "detailsActions"
                x: (list.width - width) / 2
                width: page.contentWidth
                Column {
                    KilmListRow {
                        objectName: "detailsPin"
                        width: parent.width
                        iconName: controller.pinned ? "pin-filled" : "pin"
                        title: controller.pinned ? "Открепить чат" : "Закрепить чат"
                        enabled: !controller.busy
                        tapAction: function () { controller.togglePinned() }
                    }
                    PanelDivider {}
                    KilmListRow {
                        objectName: "detailsArchive"
                        width: parent.width
                        iconName: "archive"
                        title: "Скрыть в архиве"
                        enabled: !controller.busy
                        tapAction: function () { controller.archive() }
                    }
                    PanelDivider { visible: controller.isDirect }
                    KilmListRow {
                        objectName: "detailsAddContact"
                        width: parent.width
                        visible: controller.isDirect
                        iconName: "person-add"
                        title: "Добавить в контакты"
                        enabled: !controller.busy
                        tapAction: function () { controller.addContact() }
                    }
                    PanelDivider { visible: controller.isGroup && controller.canManage }
                    KilmListRow {
                        objectName: "detailsEditGroup"
                        width: parent.width
                        visible: controller.isGroup && controller.canManage
                        iconName: "edit"
                        title: "Изменить группу"
                        enabled: !controller.busy
                        tapAction: page.editGroup
                    }
                    PanelDivider { visible: controller.isGroup && controller.canManage }
                    KilmListRow {
                        objectName: "detailsAddMember"
                        width: parent.width
                        visible: controller.isGroup && controller.canManage
                        iconName: "person-add"
                        title: "Добавить участника"
                        enabled: !controller.busy
                        tapAction: page.addMember
                    }
                }
            }
            SectionLabel {
                visible: controller.isGroup
                x: (list.width - width) / 2
                width: page.contentWidth
                text: "УЧАСТНИКИ"
            }
        }

        delegate: MemberRow {
            id: member
            required property int index
            required userId
            required displayName
            required avatarUrl
            required online
            required isBot
            required subtitle
            required hasMenu
            objectName: "member_" + userId
            x: (list.width - width) / 2
            width: page.contentWidth
            first: index === 0
            last: index === list.count - 1
            menuAction: function (button) { page.openMemberMenu(member.userId, button) }
        }

        footer: Column {
            width: list.width

            // the busy mark sits where the members will show, below the caption
            Item {
                visible: controller.isGroup && !controller.membersReady
                width: parent.width
                height: 56
                KilmSpinner {
                    objectName: "membersLoading"
                    anchors.centerIn: parent
                    width: 28
                    height: 28
                    color: Kilm.theme.accent
                }
            }

            Panel {
                objectName: "groupExits"
                visible: controller.isGroup
                x: (list.width - width) / 2
                width: page.contentWidth
                Column {
                    KilmListRow {
                        objectName: "detailsDeleteForMe"
                        width: parent.width
                        iconName: "trash"
                        title: "Удалить чат у меня"
                        danger: true
                        enabled: !controller.busy
                        tapAction: page.deleteForMe
                    }
                    PanelDivider {}
                    KilmListRow {
                        objectName: "detailsLeave"
                        width: parent.width
                        iconName: "logout"
                        title: "Покинуть группу"
                        danger: true
                        enabled: !controller.busy
                        tapAction: function () { controller.leave() }
                    }
                    PanelDivider { visible: controller.isOwner }
                    KilmListRow {
                        objectName: "detailsDeleteGroup"
                        width: parent.width
                        visible: controller.isOwner
                        iconName: "delete-forever"
                        title: "Удалить группу"
                        danger: true
                        enabled: !controller.busy
                        tapAction: function () { controller.deleteGroup() }
                    }
                }
            }
            Panel {
                objectName: "personActions"
                visible: !controller.isGroup
                x: (list.width - width) / 2
                width: page.contentWidth
                KilmListRow {
                    objectName: "detailsReport"
                    iconName: "flag"
                    iconColor: "#FF9800"
                    title: "Пожаловаться"
                    enabled: !controller.busy
                    tapAction: page.reportPeer
                }
                KilmListRow {
                    objectName: "detailsBlock"
                    iconName: "block"
                    title: "Заблокировать"
                    danger: true
                    enabled: !controller.busy
                    tapAction: function () { controller.blockPeer() }
                }
                KilmListRow {
                    objectName: "detailsDeleteForMe"
                    iconName: "trash"
                    title: "Удалить чат у меня"
                    danger: true
                    enabled: !controller.busy
                    tapAction: page.deleteForMe
                }
            }
            Item { width: 1; height: 20 }
        }
    }
}
