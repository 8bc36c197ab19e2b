import QtQuick
import Kestalunid

// The contacts section: its own search, "Найти пользователя", and the contacts (a C++ model).
// A click opens the direct chat with the person; a long press removes the contact at once.
FocusScope {
    id: section
    objectName: "contactsSection"
    property QtObject appState: null
    property QtObject operations: null
    property var selectAction: null
    property var newChatAction: null
    property string searchText
    // Gallery scenes without a client state: {contacts: [...]}.
    property var preview: null
    Component.onCompleted: Qt.callLater(function () { if (preview) contacts.showPreview(preview.contacts || []) })
    readonly property QtObject ops: operations ? operations : Program.operations
    readonly property Item initialFocusItem: search

    function openChat(userId) {
        const operation = ops.createDirectChat(section, userId)
        operation.succeeded.connect(function (chat) {
            if (chat && chat.id && typeof section.selectAction === "function")
                section.selectAction(chat.id)
        })
        operation.failed.connect(function (message) { Kilm.notice(section, message) })
    }

    function removeContact(userId) {
        const operation = ops.removeContact(section, userId)
        operation.failed.connect(function (message) { Kilm.notice(section, message) })
    }

    ContactListModel {
        id: contacts
        appState: section.preview ? null : section.appState
        searchText: section.searchText
    }

    Column {
        id: top
        width: parent.width
        spacing: 6
        topPadding: 4
        SearchBox {
            id: search
            objectName: "contactSearch"
            x: 12
            width: parent.width - 24
            hint: "Поиск контактов…"
            changeAction: function (value) { section.searchText = value }
            Keys.onDownPressed: list.forceActiveFocus(Qt.TabFocusReason)
        }
        KilmListRow {
            objectName: "findUser"
            width: parent.width
            iconName: "search"
            title: "Найти пользователя"
            tapAction: function () {
                if (typeof section.newChatAction === "function")
                    section.newChatAction()
            }
        }
    }

    ListView {
        id: list
        objectName: "contactList"
        anchors.top: top.bottom
        anchors.topMargin: 4
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        model: contacts
        visible: contacts.count > 0
        activeFocusOnTab: true
        keyNavigationEnabled: true
        currentIndex: -1
        boundsBehavior: Flickable.DragAndOvershootBounds
        Accessible.role: Accessible.List
        Accessible.name: "Контакты"
        property bool refreshArmed: false
        onVerticalOvershootChanged: if (verticalOvershoot < -70) refreshArmed = true
        onDraggingChanged: {
            if (!dragging && refreshArmed) {
                refreshArmed = false
                section.ops.loadContacts(section)
            }
        }
        onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0
        Keys.onReturnPressed: if (currentItem) section.openChat(currentItem.userId)
        Keys.onEnterPressed: if (currentItem) section.openChat(currentItem.userId)
        Keys.onDeletePressed: if (currentItem) section.removeContact(currentItem.userId)

        delegate: Item {
            id: row
            required property int index
            required property string userId
            required property string displayName
            required property string username
            required property var avatarUrl
            required property bool online
            objectName: "contact_" + username
            width: ListView.view.width
            height: 64
            Accessible.role: Accessible.ListItem
            Accessible.name: displayName + ", @" + username
            Accessible.onPressAction: section.openChat(userId)
            Rectangle {
                anchors.fill: parent
                anchors.leftMargin: 6
                anchors.rightMargin: 6
                radius: 12
                color: hover.hovered ? Kilm.theme.hover : "transparent"
                border.width: row.ListView.isCurrentItem && list.activeFocus ? 2 : 0
                border.color: Kilm.theme.accent
            }
            HoverHandler { id: hover }
            TapHandler {
                onTapped: section.openChat(row.userId)
                onLongPressed: section.removeContact(row.userId)
            }
            UserAvatar {
                id: avatar
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                name: row.displayName
                avatarUrl: row.avatarUrl
                radiusSize: 23
                online: row.online
            }
            Column {
                anchors.left: avatar.right
                anchors.leftMargin: 12
                anchors.right: chatIcon.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    width: parent.width
                    text: row.displayName
                    elide: Text.ElideRight
                    font: Kilm.kilmText(15, { weight: Font.DemiBold }).font
                    color: Kilm.theme.onSurface
                }
                Text {
                    width: parent.width
                    text: "@" + row.username
                    elide: Text.ElideRight
                    font: Kilm.kilmText(12).font
                    color: Kilm.secondaryText
                }
            }
            KilmIcon {
                id: chatIcon
                anchors.right: parent.right
                anchors.rightMargin: 18
                anchors.verticalCenter: parent.verticalCenter
                name: "chat"
                size: 20
                color: Kilm.secondaryText
            }
        }
        PullRefreshIndicator { flickable: list }
    }

    EmptyState {
        objectName: "contactsEmpty"
        anchors.top: top.bottom
        anchors.topMargin: 40
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 32
        visible: contacts.count === 0
        icon: "people"
        title: section.searchText !== "" ? "Ничего не найдено" : "Нет контактов"
        message: section.searchText !== "" ? "Попробуйте изменить запрос." : "Добавляйте людей через поиск по имени пользователя."
    }
}
