import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// The main screen of a signed-in user. From 850 wide: the navigation pane (370) beside the
// open chat or the welcome panel; narrower: the section with its top and bottom bars, or the
// open chat over the whole window. Over everything: the call banners and the in-app
// notification. Ctrl+K or Ctrl+F search the chats; Escape closes the chat in the narrow layout.
FocusScope {
    id: messenger
    objectName: "LiveMessenger"
    // The client state (Program.appState); tests hand in their own.
    property QtObject appState: Program.appState
    property QtObject operations: null
    // Gallery scenes without a client state: {chats, archived, contacts, filter}.
    property var preview: null
    readonly property bool wide: width >= 850
    readonly property alias shell: shell
    readonly property var sectionTitles: ["Kestalunid", "Контакты", "Звонки", "Настройки"]
    readonly property bool chatOpen: shell.selectedChat.id !== undefined
    readonly property Item initialFocusItem: layout.item && layout.item.initialFocusItem ? layout.item.initialFocusItem : null

    MessengerShell {
        id: shell
        appState: messenger.appState
        motionAllowed: KilmPlatform.motionAllowed(messenger)
    }

    function openSearch() {
        Kilm.showSheet(messenger, Qt.resolvedUrl("UserSearchSheet.qml"), { appState: messenger.appState }).then(function (chat) {
            if (messenger && chat && chat.id)
                shell.select(chat.id)
        })
    }

    function openGroup() {
        Kilm.showSheet(messenger, Qt.resolvedUrl("GroupCreateSheet.qml"), { appState: messenger.appState }).then(function (chat) {
            if (messenger && chat && chat.id)
                shell.select(chat.id)
        })
    }

    function focusChatSearch() {
        if (shell.sectionIndex !== 0)
            shell.sectionIndex = 0
        if (!wide && chatOpen)
            shell.closeSelectedChat()
        Qt.callLater(function () {
            const section = messenger.findSection()
            if (section && section.focusSearch)
                section.focusSearch()
        })
    }

    function findSection() {
        const item = layout.item
        if (!item)
            return null
        if (item.body)
            return item.body.section
        return null
    }

    Keys.onEscapePressed: function (event) {
        if (!wide && chatOpen) {
            shell.closeSelectedChat()
            event.accepted = true
        } else {
            event.accepted = false
        }
    }
    Shortcut {
        sequences: ["Ctrl+K", "Ctrl+F"]
        enabled: messenger.visible
        onActivated: messenger.focusChatSearch()
    }

    // "(3) Kestalunid" while chats have unread messages.
    Binding {
        target: messenger.Window.window
        when: messenger.Window.window !== null
        property: "title"
        value: shell.unreadChatCount > 0 ? "(" + shell.unreadChatCount + ") Kestalunid" : "Kestalunid"
    }

    Connections {
        target: Qt.application
        function onStateChanged() { shell.setWindowActive(Qt.application.state === Qt.ApplicationActive) }
    }
    Connections {
        id: firstFrame
        target: messenger.Window.window
        function onFrameSwapped() {
            firstFrame.enabled = false
            shell.firstFrameDrawn()
        }
    }
    Component.onCompleted: shell.setWindowActive(Qt.application.state === Qt.ApplicationActive)

    Rectangle {
        anchors.fill: parent
        color: Kilm.theme.background
    }

    Loader {
        id: layout
        anchors.fill: parent
        focus: true
        sourceComponent: messenger.wide ? wideLayout : (messenger.chatOpen ? narrowChat : narrowSections)
    }

    Component {
        id: wideLayout
        FocusScope {
            readonly property alias body: pane.body
            readonly property Item initialFocusItem: pane.initialFocusItem
            NavigationPane {
                id: pane
                width: 370
                height: parent.height
                focus: true
                appState: messenger.appState
                operations: messenger.operations
                sectionIndex: shell.sectionIndex
                titles: messenger.sectionTitles
                selectedChatId: shell.selectedChatId
                chatQuery: shell.chatQuery
                sectionAction: function (index) { shell.sectionIndex = index }
                chatQueryAction: function (text) { shell.chatQuery = text }
                selectAction: function (chatId) { shell.select(chatId) }
                searchAction: messenger.openSearch
                groupAction: messenger.openGroup
                preview: messenger.preview
            }
            Rectangle {
                x: 370
                width: 1
                height: parent.height
                color: Kilm.theme.divider
            }
            Loader {
                id: right
                objectName: "rightPane"
                x: 371
                width: parent.width - 371
                height: parent.height
                // A new conversation for each chat: its scroll place and composer start afresh.
                property string chatKey: messenger.chatOpen ? shell.selectedChatId : ""
                onChatKeyChanged: {
                    sourceComponent = undefined
                    sourceComponent = chatKey === "" ? welcome : conversation
                }
                Component.onCompleted: sourceComponent = chatKey === "" ? welcome : conversation
            }
            Component {
                id: welcome
                DesktopWelcome {}
            }
            Component {
                id: conversation
                LiveConversation {
                    appState: messenger.appState
                    chat: shell.selectedChat
                }
            }
        }
    }

    Component {
        id: narrowSections
        FocusScope {
            id: narrow
            readonly property alias body: body
            readonly property Item initialFocusItem: body.initialFocusItem
            Rectangle {
                id: bar
                width: parent.width
                height: 56
                color: Kilm.theme.topBar
                KilmLogo {
                    id: logo
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    size: 32
                }
                Text {
                    objectName: "sectionTitle"
                    anchors.left: logo.right
                    anchors.leftMargin: 10
                    anchors.right: barActions.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: messenger.sectionTitles[shell.sectionIndex] || messenger.sectionTitles[0]
                    elide: Text.ElideRight
                    font: Kilm.kilmText(18, { weight: Font.Bold }).font
                    color: Kilm.theme.topBarTitle
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Row {
                    id: barActions
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    visible: shell.sectionIndex === 0
                    KilmRoundButton {
                        objectName: "createGroupButton"
                        visible: messenger.width >= 350
                        iconName: "group-add"
                        diameter: 40
                        label: "Создать группу"
                        onTriggered: messenger.openGroup()
                    }
                    KilmRoundButton {
                        objectName: "newChatButton"
                        iconName: "edit"
                        iconSize: 21
                        diameter: 40
                        label: "Новый чат"
                        onTriggered: messenger.openSearch()
                    }
                }
            }
            SectionBody {
                id: body
                anchors.top: bar.bottom
                anchors.bottom: bottomBar.top
                width: parent.width
                focus: true
                appState: messenger.appState
                operations: messenger.operations
                sectionIndex: shell.sectionIndex
                selectedChatId: shell.selectedChatId
                chatQuery: shell.chatQuery
                chatQueryAction: function (text) { shell.chatQuery = text }
                selectAction: function (chatId) { shell.select(chatId) }
                searchAction: messenger.openSearch
                groupAction: messenger.openGroup
                preview: messenger.preview
                // The new section fades in while it slides from 2.5 % to the right.
                property int shownSection: shell.sectionIndex
                onShownSectionChanged: if (KilmPlatform.motionAllowed(body)) sectionChange.restart()
                ParallelAnimation {
                    id: sectionChange
                    NumberAnimation { target: body; property: "opacity"; from: 0; to: 1; duration: 220; easing.type: Easing.OutCubic }
                    NumberAnimation { target: body; property: "x"; from: body.width * 0.025; to: 0; duration: 220; easing.type: Easing.OutCubic }
                }
            }
            KilmBottomBar {
                id: bottomBar
                anchors.bottom: parent.bottom
                width: parent.width
                currentIndex: shell.sectionIndex
                selectAction: function (index) { shell.sectionIndex = index }
            }
        }
    }

    Component {
        id: narrowChat
        FocusScope {
            EdgeSwipeBack {
                anchors.fill: parent
                backAction: function () { shell.closeSelectedChat() }
                ChatTransition {
                    width: parent.width
                    height: parent.height
                    closing: shell.closing
                    LiveConversation {
                        width: parent.width
                        height: parent.height
                        appState: messenger.appState
                        chat: shell.selectedChat
                        backAction: function () { shell.closeSelectedChat() }
                    }
                }
            }
        }
    }

    // The call banners (the incoming call first; at most one shows).
    CallCenter {
        id: callCenter
        appState: messenger.appState
    }
    Item {
        id: incomingCallSlot
        objectName: "incomingCallSlot"
        anchors.fill: parent
        Loader {
            anchors.fill: parent
            active: callCenter.incomingCall.id !== undefined
            sourceComponent: IncomingCallBanner {
                appState: messenger.appState
                operations: messenger.operations
                owner: messenger
                call: callCenter.incomingCall
            }
        }
    }
    Item {
        id: activeCallSlot
        objectName: "activeCallSlot"
        anchors.fill: parent
        Loader {
            anchors.fill: parent
            // Never together with a ringing call; an open call screen lies above it.
            active: callCenter.activeCall.id !== undefined && callCenter.incomingCall.id === undefined
            sourceComponent: ActiveCallBanner {
                appState: messenger.appState
                operations: messenger.operations
                owner: messenger
                call: callCenter.activeCall
            }
        }
    }

    // The in-app notification, keyed by its message: a newer message replaces it.
    Item {
        id: notificationSlot
        objectName: "notificationSlot"
        x: 12
        width: parent.width - 24
        y: 12
        height: shown ? shown.height : 0
        property Item shown: null
        property string shownKey: "no-notification"
        readonly property string key: shell.notification.messageId !== undefined ? shell.notification.messageId : "no-notification"
        readonly property bool motion: KilmPlatform.motionAllowed(notificationSlot)

        onKeyChanged: replace()
        function replace() {
            if (key === shownKey)
                return
            shownKey = key
            const leaving = shown
            shown = null
            if (leaving) {
                if (motion) {
                    leaving.leave()
                } else {
                    leaving.destroy()
                }
            }
            if (key === "no-notification")
                return
            const n = shell.notification
            shown = notificationEntry.createObject(notificationSlot, {
                title: n.title, body: n.body, timeLabel: n.timeLabel, avatarUrl: n.avatarUrl || null, avatarName: n.avatarName
            })
        }

        Component {
            id: notificationEntry
            Item {
                id: entry
                property alias title: banner.title
                property alias body: banner.body
                property alias timeLabel: banner.timeLabel
                property alias avatarUrl: banner.avatarUrl
                property alias avatarName: banner.avatarName
                width: notificationSlot.width
                height: banner.implicitHeight
                opacity: 0
                function leave() { leaving.start() }
                Component.onCompleted: {
                    if (notificationSlot.motion) {
                        entering.start()
                    } else {
                        opacity = 1
                    }
                }
                MessageNotification {
                    id: banner
                    objectName: "messageNotification"
                    width: parent.width
                    tapAction: function () { shell.openNotification() }
                    onDismissed: shell.dismissNotification()
                }
                ParallelAnimation {
                    id: entering
                    NumberAnimation { target: entry; property: "opacity"; from: 0; to: 1; duration: 240; easing.type: Easing.OutCubic }
                    NumberAnimation { target: entry; property: "y"; from: -entry.height * 0.45; to: 0; duration: 240; easing.type: Easing.OutBack }
                }
                SequentialAnimation {
                    id: leaving
                    ParallelAnimation {
                        NumberAnimation { target: entry; property: "opacity"; to: 0; duration: 240; easing.type: Easing.InCubic }
                        NumberAnimation { target: entry; property: "y"; to: -entry.height * 0.45; duration: 240; easing.type: Easing.InCubic }
                    }
                    ScriptAction { script: entry.destroy() }
                }
            }
        }
    }
}
