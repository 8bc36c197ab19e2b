import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// The chats section: search, filter chips, the hidden archive, the connection banner and the
// list of chats (a C++ model: only visible rows exist, a change touches its own row).
// Up/Down move through the list, Enter opens the chat, the menu key opens its menu.
FocusScope {
    id: section
    objectName: "chatsSection"
    property QtObject appState: null
    property QtObject operations: null
    property string selectedChatId
    property string searchText
    property var searchAction: null
    property var selectAction: null
    property var newChatAction: null
    // Shown above the list once an over-scroll at the top revealed it; the archive sheet
    // closing hides it again.
    property bool archiveRevealed: false
    // Gallery scenes without a client state: {chats: [...], archived: [...], filter}.
    property var preview: null
    // after the models have let go of the client state
    onPreviewChanged: Qt.callLater(showPreview)
    Component.onCompleted: Qt.callLater(showPreview)
    function showPreview() {
        if (!preview)
            return
        chats.showPreview(preview.chats || [], preview.filter || "all")
        archived.showPreview(preview.archived || [], "all")
    }
    readonly property QtObject ops: operations ? operations : Program.operations
    readonly property bool motion: KilmPlatform.motionAllowed(section)
    readonly property string term: searchText.trim().toLowerCase()
    readonly property alias searchBox: search
    readonly property alias list: list
    readonly property Item initialFocusItem: search

    function focusSearch() {
        search.forceActiveFocus(Qt.ShortcutFocusReason)
        search.selectAll()
    }

    function choose(chatId) {
        if (typeof selectAction === "function" && chatId !== "")
            selectAction(chatId)
    }

    function openArchive() {
        Kilm.showSheet(section, Qt.resolvedUrl("ArchivedChatsSheet.qml"), { appState: section.appState, operations: section.operations })
            .then(function (chatId) {
                if (!section)
                    return
                section.archiveRevealed = false
                if (chatId)
                    section.choose(chatId)
            })
    }

    // The chat menu: pin, favourite, archive. A failure shows its text while the list lives.
    function openMenu(chat) {
        const rows = [
            { key: "pin", label: chat.pinned ? "Открепить" : "Закрепить", icon: chat.pinned ? "pin-filled" : "pin" },
            { key: "favorite", label: chat.favorite ? "Убрать из избранного" : "В избранное", icon: chat.favorite ? "star-filled" : "star" },
            { key: "archive", label: "Скрыть в архиве", icon: "archive" }
        ]
        Kilm.showSheet(section, Qt.resolvedUrl("ChatMenuSheet.qml"), { title: chat.title, rows: rows }).then(function (key) {
            if (!section || !key)
                return
            let operation = null
            if (key === "pin")
                operation = section.ops.setChatPinned(section, chat.chatId, !chat.pinned)
            else if (key === "favorite")
                operation = section.ops.setChatFavorite(section, chat.chatId, !chat.favorite)
            else if (key === "archive")
                operation = section.ops.setChatArchived(section, chat.chatId, true)
            if (operation)
                operation.failed.connect(function (message) { Kilm.notice(section, message) })
        })
    }

    ChatListModel {
        id: chats
        appState: section.preview ? null : section.appState
        searchText: section.searchText
    }
    ChatListModel {
        id: archived
        appState: section.preview ? null : section.appState
        archived: true
        applyFilter: false
    }

    Column {
        id: top
        width: parent.width
        spacing: 10
        topPadding: 4

        SearchBox {
            id: search
            objectName: "chatSearch"
            x: 12
            width: parent.width - 24
            hint: "Поиск чатов…"
            text: section.searchText
            changeAction: function (value) {
                if (typeof section.searchAction === "function")
                    section.searchAction(value)
            }
            Keys.onDownPressed: list.forceActiveFocus(Qt.TabFocusReason)
        }

        ListView {
            id: chips
            objectName: "chatFilters"
            x: 12
            width: parent.width - 24
            height: 34
            orientation: ListView.Horizontal
            spacing: 8
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: [
                { key: "all", label: "Все" },
                { key: "unread", label: "Непрочитанные" },
                { key: "groups", label: "Группы" },
                { key: "favorites", label: "Избранные" }
            ]
            delegate: FilterChip {
                required property var modelData
                objectName: "filter_" + modelData.key
                label: modelData.label
                checked: chats.filter === modelData.key
                tapAction: function () { chats.chooseFilter(modelData.key) }
            }
        }

        KilmListRow {
            id: archiveRow
            objectName: "hiddenArchiveRow"
            width: parent.width
            visible: archived.sourceCount > 0 && (section.archiveRevealed || section.term === "архив")
            iconName: "lock"
            title: "Скрытый архив"
            tapAction: function () { section.openArchive() }
            Text {
                anchors.right: parent.right
                anchors.rightMargin: 18
                anchors.verticalCenter: parent.verticalCenter
                text: archived.sourceCount
                font: Kilm.kilmText(14).font
                color: Kilm.secondaryText
            }
        }

        ConnectionBanner {
            x: 12
            width: parent.width - 24
            visible: section.appState !== null && section.appState.lastError !== "" && chats.sourceCount === 0
            retryAction: function () { section.ops.initializeMessenger(section) }
        }
    }

    Item {
        id: main
        anchors.top: top.bottom
        anchors.topMargin: 6
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        KilmSpinner {
            objectName: "chatsLoading"
            anchors.centerIn: parent
            width: 32
            height: 32
            visible: section.appState !== null && section.appState.loading && chats.sourceCount === 0
        }

        ListView {
            id: list
            objectName: "chatList"
            anchors.fill: parent
            visible: chats.count > 0
            model: chats
            clip: true
            activeFocusOnTab: true
            keyNavigationEnabled: true
            currentIndex: -1
            highlightMoveDuration: 0
            boundsBehavior: Flickable.DragAndOvershootBounds
            reuseItems: true
            cacheBuffer: 360
            Accessible.role: Accessible.List
            Accessible.name: "Чаты"
            // A pull beyond the top reloads; a small over-scroll reveals the hidden archive.
            property bool refreshArmed: false
            onVerticalOvershootChanged: {
                if (verticalOvershoot < -8 && !section.archiveRevealed && archived.sourceCount > 0)
                    section.archiveRevealed = true
                if (verticalOvershoot < -70)
                    refreshArmed = true
            }
            onDraggingChanged: {
                if (!dragging && refreshArmed) {
                    refreshArmed = false
                    section.ops.loadChats(section, false)
                }
            }
            onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0
            Keys.onReturnPressed: section.choose(chats.chatIdAt(currentIndex))
            Keys.onEnterPressed: section.choose(chats.chatIdAt(currentIndex))
            Keys.onMenuPressed: if (currentItem) currentItem.openMenu(currentItem.width / 2, currentItem.height / 2)
            Keys.onUpPressed: function (event) {
                if (currentIndex <= 0)
                    search.forceActiveFocus(Qt.BacktabFocusReason)
                else
                    decrementCurrentIndex()
            }
            populate: StaggeredChatEntry { motion: section.motion }
            add: StaggeredChatEntry { motion: section.motion }
            displaced: Transition {
                enabled: section.motion
                NumberAnimation { property: "y"; duration: 180; easing.type: Easing.OutCubic }
            }

            delegate: ChatTile {
                id: tile
                required property int index
                required property var model
                objectName: "chat_" + chatId
                chatId: model.chatId
                title: model.title
                avatarUrl: model.avatarUrl
                peerOnline: model.peerOnline
                peerIsBot: model.peerIsBot
                pinned: model.pinned
                favorite: model.favorite
                timeLabel: model.timeLabel
                preview: model.preview
                unreadCount: model.unreadCount
                unreadLabel: model.unreadLabel
                x: 6
                width: ListView.view.width - 12
                selected: chatId === section.selectedChatId
                current: ListView.isCurrentItem && list.activeFocus
                tapAction: function () {
                    list.currentIndex = tile.index
                    section.choose(tile.chatId)
                }
                menuAction: function () {
                    section.openMenu({ chatId: tile.chatId, title: tile.title, pinned: tile.pinned, favorite: tile.favorite })
                }
            }

            PullRefreshIndicator {
                flickable: list
            }
        }

        EmptyState {
            objectName: "chatsEmpty"
            anchors.centerIn: parent
            width: parent.width - 32
            visible: chats.count === 0 && !(section.appState !== null && section.appState.loading && chats.sourceCount === 0)
            icon: "chat"
            title: section.searchText !== "" ? "Ничего не найдено" : "Нет чатов"
            message: section.searchText !== "" ? "Попробуйте изменить запрос."
                                               : "Найдите человека по имени пользователя и начните переписку."
            action: section.searchText !== "" ? null : newChatButton
        }
        Component {
            id: newChatButton
            KilmButton {
                objectName: "emptyNewChat"
                label: "Новый чат"
                iconName: "edit"
                tapAction: function () {
                    if (typeof section.newChatAction === "function")
                        section.newChatAction()
                }
            }
        }
    }
}
