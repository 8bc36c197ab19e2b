import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import Kestalunid

// The open chat: the header, the timeline of messages on the chat's wallpaper, the typing dots
// and the composer. The state and every action live in `ConversationController`; the rows come
// from `TimelineModel`. Older pages load when the list comes within 120 of its top (the
// messages in view stay where they are); Page Up and Page Down scroll, Ctrl+Home and Ctrl+End
// go to the oldest loaded and the newest message; Up and Down in the list move through the
// messages, Enter or the context-menu key open the message's menu. Files dragged from the
// desktop onto the screen (or pasted) are offered for sending; the composer sends texts, files
// and voice messages.
FocusScope {
    id: conversation
    objectName: "LiveConversation"
    property QtObject appState: null
    property var chat: ({})
    property var backAction: null
    readonly property Item initialFocusItem: composer.input
    readonly property alias controller: controller
    readonly property alias timeline: timeline
    readonly property alias list: list
    readonly property alias uploads: uploads
    readonly property alias recorder: recorder
    readonly property alias videoNotes: videoNotes
    readonly property alias composer: composer
    // Plain JavaScript state that outlives the screen: answers arriving later see it is gone.
    readonly property var life: ({ alive: true })
    // The message kept in place while an older page loads, and its distance from the top.
    property string anchorId: ""
    property real anchorOffset: 0
    property bool atBottom: true

    // Starts the calls of the header's call menu and opens their screen.
    LiveCalls { id: liveCalls }

    ConversationController {
        id: controller
        appState: conversation.appState
        chat: conversation.chat
        onNotice: function (text) { Kilm.notice(conversation, text) }
        onBotAlert: function (text) {
            Kilm.showKilmDialog(conversation, "Ответ бота", text, function () {
                return [{ text: "Закрыть", result: true }]
            })
        }
        onScrollToBottomRequested: conversation.scrollToBottom(true)
        onOpenMediaViewer: function (attachment, chatId) {
            Kilm.openPage(conversation, Qt.resolvedUrl("MediaViewerPage.qml"),
                          { properties: { attachment: attachment, chatId: chatId } })
        }
        onSaveAttachment: function (fileName, mimeType) {
            saveDialog.selectedFile = MediaFiles.suggestedSaveTarget(fileName)
            saveDialog.open()
        }
        onEditRequested: function (messageId, text) { conversation.showEditDialog(messageId, text) }
        onLoadingChanged: if (!loading) conversation.scrollToBottom(false)
        onLoadingOlderChanged: if (!loadingOlder) Qt.callLater(conversation.restoreAnchor)
    }

    UploadQueue {
        id: uploads
        appState: conversation.appState
        chatId: controller.chatId
        onNotice: function (text) { Kilm.notice(conversation, text) }
        onSent: conversation.scrollToBottom(true)
    }

    VoiceRecorder {
        id: recorder
        appState: conversation.appState
        chatId: controller.chatId
        onNotice: function (text) { Kilm.notice(conversation, text) }
        onSent: conversation.scrollToBottom(true)
    }

    VideoNoteSender {
        id: videoNotes
        appState: conversation.appState
        chatId: controller.chatId
        onNotice: function (text) { Kilm.notice(conversation, text) }
        onSent: conversation.scrollToBottom(true)
    }

    MediaPicker { id: picker }

    TimelineModel {
        id: timeline
        appState: conversation.appState
        chatId: controller.chatId
        // The older page's rows are about to come: the view still shows what the user sees,
        // wherever scrolling (or the view's own settling of row heights) has left it.
        onRowsAboutToBeInserted: if (controller.loadingOlder && conversation.anchorId !== "") conversation.captureAnchor()
    }

    Component.onCompleted: {
        composer.text = controller.draft
        composer.cursorPosition = Math.min(controller.draftCursor(), composer.text.length)
        draftReady = true
        controller.load()
    }
    Component.onDestruction: {
        life.alive = false
        controller.keepDraftCursor(composer.cursorPosition)
    }
    // The draft was put into the field: later changes are the user's.
    property bool draftReady: false

    // --- composing -------------------------------------------------------------------------

    // Every change of the text is the chat's draft and a typing mark.
    function composerEdited(text) {
        if (!draftReady)
            return
        controller.saveDraft(text)
        controller.typingChanged(text)
    }

    // Files checked by the queue wait for the user's yes before they go out.
    function confirmUploads() {
        const life = conversation.life
        Kilm.showSheet(conversation, "qrc:/Kestalunid/UploadConfirmSheet.qml",
                       { title: uploads.confirmTitle, files: uploads.pendingFiles }).then(function (yes) {
            if (!life.alive)
                return
            if (yes === true)
                uploads.confirm()
            else
                uploads.discard()
        })
    }
    function offerFiles(urls) {
        if (uploads.offerUrls(urls))
            confirmUploads()
    }
    // Ctrl+V: files or a picture on the clipboard are offered like a drop; true when taken.
    function pasteFiles() {
        const taken = uploads.offerClipboard()
        if (uploads.pendingFiles.length > 0)
            confirmUploads()
        return taken
    }

    function attach() {
        if (composer.busy)
            return
        const life = conversation.life
        picker.chooseMediaSource(conversation, { camera: false, title: "Добавить вложение" }).then(function (source) {
            if (!life.alive || !source)
                return
            if (source === "gallery") {
                picker.pickImage(conversation, source).then(function (picked) {
                    if (life.alive && picked)
                        conversation.offerFiles([picked.url])
                }, function (message) {
                    if (life.alive)
                        Kilm.notice(conversation, String(message))
                })
            } else {
                filesDialog.open()
            }
        })
    }

    // The video-note recorder is a page of its own; the note it returns is sent from here, so
    // the upload goes on after the page has closed.
    function recordVideoNote() {
        if (composer.busy || controller.sending || recorder.recording)
            return
        const life = conversation.life
        const page = Kilm.openPage(conversation, Qt.resolvedUrl("VideoNoteRecorderPage.qml"),
                                   { properties: { appState: conversation.appState, chatId: controller.chatId } })
        if (page) {
            page.taken.connect(function (result) {
                if (life.alive && result)
                    videoNotes.send(result)
            })
        }
    }

    KilmFileDialog {
        id: filesDialog
        objectName: "attachFilesDialog"
        title: "Добавить вложение"
        fileMode: FileDialog.OpenFiles
        nameFilters: ["Файлы (*.jpg *.jpeg *.png *.webp *.gif *.mp4 *.mov *.webm *.pdf *.zip *.docx *.xlsx *.pptx *.txt *.mp3 *.m4a *.aac *.ogg *.wav)"]
        onAccepted: conversation.offerFiles(selectedFiles)
    }

    KilmFileDialog {
        id: saveDialog
        objectName: "saveAttachmentDialog"
        title: "Сохранить файл"
        fileMode: FileDialog.SaveFile
        onAccepted: controller.saveAttachmentTo(selectedFile)
    }

    // --- scrolling -------------------------------------------------------------------------

    function scrollToBottom(animated) {
        Qt.callLater(function () {
            if (!conversation.life.alive || list.count === 0)
                return
            if (animated && KilmPlatform.motionAllowed(conversation)) {
                const target = Math.max(list.originY, list.contentHeight + list.originY - list.height + list.bottomMargin)
                bottomAnimation.from = list.contentY
                bottomAnimation.to = target
                bottomAnimation.restart()
            } else {
                conversation.toEnd()
            }
        })
    }
    NumberAnimation {
        id: bottomAnimation
        target: list
        property: "contentY"
        duration: 220
        easing.type: Easing.OutCubic
        onFinished: conversation.toEnd()
    }

    function loadOlder() {
        if (controller.loadingOlder || !controller.hasOlder)
            return
        anchorId = ""
        captureAnchor()
        controller.loadOlder()
    }
    // Remembers the message at the top of the view: when the page is asked for, and again just
    // before its rows come in, since the user may have gone on scrolling meanwhile.
    function captureAnchor() {
        // the first row in view: at the very top the header ("Загрузить предыдущие") comes first
        let top = -1
        for (let y = list.contentY + 1; top < 0 && y < list.contentY + list.height; y += 8)
            top = list.indexAt(list.width / 2, y)
        const item = top >= 0 ? list.itemAtIndex(top) : null
        if (!item)
            return
        anchorId = timeline.messageAt(top).messageId
        anchorOffset = item.y + item.messageY - list.contentY
    }
    // After an older page: the message that was at the top of the view is put back where it
    // was (the message, not its row: the day divider above it may have moved to an older one).
    function restoreAnchor() {
        if (!life.alive || anchorId === "")
            return
        const row = timeline.rowOfMessage(anchorId)
        anchorId = ""
        if (row < 0)
            return
        list.positionViewAtIndex(row, ListView.Beginning)
        const item = list.itemAtIndex(row)
        if (item)
            list.contentY = item.y + item.messageY - anchorOffset
    }

    function checkPaging() {
        if (!controller.pagingArmed || controller.loadingOlder || !controller.hasOlder || list.count === 0)
            return
        if (list.contentY - list.originY <= 120)
            loadOlder()
    }

    // Whether the newest message is in view. Only the user's own scrolling takes the view off
    // the bottom: content that grows below while it is there is followed (keepBottom).
    function updateAtBottom(userMoved) {
        const bottom = list.count === 0 || list.contentY + list.height >= list.originY + list.contentHeight + list.bottomMargin - 48
        if (bottom === atBottom || (!bottom && !userMoved))
            return
        atBottom = bottom
        controller.setAtBottom(bottom)
    }

    // The newest message at the bottom of the view, above the list's bottom margin.
    function toEnd() {
        list.positionViewAtEnd()
        list.contentY = Math.max(list.originY - list.topMargin, list.originY + list.contentHeight + list.bottomMargin - list.height)
    }

    function keepBottom() {
        if (life.alive && atBottom)
            conversation.toEnd()
    }

    function pageBy(direction) {
        const limitTop = list.originY - list.topMargin
        const limitBottom = Math.max(limitTop, list.originY + list.contentHeight + list.bottomMargin - list.height)
        list.contentY = Math.max(limitTop, Math.min(limitBottom, list.contentY + direction * list.height * 0.85))
        updateAtBottom(true)
    }

    // The keyboard leaves the composer for the screen (whose keys still scroll the list).
    function leaveComposer() {
        if (!composer.input.activeFocus)
            return
        composer.focus = false
        conversation.forceActiveFocus()
    }

    function handleScrollKey(event) {
        if (event.key === Qt.Key_PageUp) {
            pageBy(-1)
        } else if (event.key === Qt.Key_PageDown) {
            pageBy(1)
        } else if (event.key === Qt.Key_Home && (event.modifiers & Qt.ControlModifier)) {
            list.positionViewAtBeginning()
            updateAtBottom(true)
        } else if (event.key === Qt.Key_End && (event.modifiers & Qt.ControlModifier)) {
            conversation.toEnd()
            updateAtBottom(true)
        } else {
            return false
        }
        event.accepted = true
        return true
    }
    Keys.onPressed: function (event) { handleScrollKey(event) }

    // --- message actions -------------------------------------------------------------------

    function messageOf(messageId) {
        const row = timeline.rowOfMessage(messageId)
        return row >= 0 ? timeline.messageAt(row) : null
    }

    function openMessageMenu(messageId) {
        const message = messageOf(messageId)
        if (!message || controller.messageMenu(messageId) !== "menu")
            return
        const life = conversation.life
        Kilm.showSheet(conversation, "qrc:/Kestalunid/MessageContextMenu.qml",
                       { own: message.own, pinned: message.pinned, kind: message.kind }).then(function (choice) {
            if (life.alive && choice)
                conversation.chooseAction(message, String(choice))
        })
    }

    function chooseAction(message, choice) {
        const id = message.messageId
        if (choice.indexOf("reaction:") === 0) {
            controller.react(id, choice.slice("reaction:".length))
        } else if (choice === "reply") {
            startReply(id)
        } else if (choice === "forward") {
            forwardMessage(id)
        } else if (choice === "pin") {
            controller.togglePin(id)
        } else if (choice === "copy") {
            controller.copy(id)
        } else if (choice === "edit") {
            controller.startEdit(id)
        } else if (choice === "delete") {
            const life = conversation.life
            Kilm.showSheet(conversation, "qrc:/Kestalunid/DeleteChoice.qml", { own: message.own }).then(function (where) {
                if (life.alive && (where === "me" || where === "everyone"))
                    controller.deleteMessage(id, where === "everyone")
            })
        }
    }

    function startReply(messageId) {
        controller.startReply(messageId)
        composer.focusInput()
    }

    function forwardMessage(messageId) {
        const candidates = controller.forwardCandidates()
        if (candidates.length === 0) {
            controller.forward(messageId, [])
            return
        }
        const life = conversation.life
        Kilm.showSheet(conversation, "qrc:/Kestalunid/ForwardSheet.qml", { candidates: candidates }).then(function (chatIds) {
            if (life.alive && chatIds && chatIds.length > 0)
                controller.forward(messageId, chatIds)
        })
    }

    function showEditDialog(messageId, text) {
        const life = conversation.life
        Kilm.showSheet(conversation, "qrc:/Kestalunid/EditMessageDialog.qml", { text: text }).then(function (value) {
            if (!life.alive)
                return
            if (value !== undefined && String(value).trim().length > 0)
                controller.editMessage(messageId, String(value))
            controller.cancelEdit()
        })
    }

    function editLastOwn() {
        const id = controller.lastOwnTextMessageId()
        if (id !== "")
            controller.startEdit(id)
    }

    // --- header actions --------------------------------------------------------------------

    function chooseCall() {
        const life = conversation.life
        Kilm.showSheet(conversation, "qrc:/Kestalunid/CallMenu.qml", {}).then(function (kind) {
            if (life.alive && (kind === "audio" || kind === "video"))
                liveCalls.startLiveCall(conversation, conversation.appState, controller.chat, kind === "video")
        })
    }

    function permanentBan() {
        const life = conversation.life
        const peer = controller.chat && controller.chat.peer ? controller.chat.peer : {}
        const name = peer.displayName || peer.username || controller.title
        Kilm.showSheet(conversation, "qrc:/Kestalunid/PermanentBanDialog.qml", { peerName: name }).then(function (reason) {
            if (life.alive && reason !== undefined && String(reason).trim().length > 0)
                controller.permanentBan(String(reason).trim())
        })
    }

    function openSearch() {
        Kilm.showSheet(conversation, Qt.resolvedUrl("MessageSearchSheet.qml"), { appState: conversation.appState, chat: conversation.chat })
    }

    function openDetails() {
        Kilm.openPage(conversation, Qt.resolvedUrl("ChatDetailsSheet.qml"),
                      { properties: { appState: conversation.appState, chat: conversation.chat } })
    }

    // --- the screen ------------------------------------------------------------------------

    ConversationHeader {
        id: header
        width: parent.width
        z: 2
        title: controller.title
        avatarUrl: controller.avatarUrl
        peerIsBot: controller.peerIsBot
        peerOnline: controller.peerOnline
        statusLine: controller.statusLine
        statusAccent: controller.statusAccent
        canBan: controller.canBan
        canCall: controller.canCall
        backAction: conversation.backAction
        detailsAction: conversation.openDetails
        banAction: conversation.permanentBan
        callAction: conversation.chooseCall
        searchAction: conversation.openSearch
    }

    Item {
        id: body
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true

        ChatWallpaper { anchors.fill: parent }

        KilmSpinner {
            objectName: "conversationLoading"
            anchors.centerIn: list
            width: 32
            height: 32
            color: Kilm.theme.accent
            visible: controller.loading && list.count === 0
        }
        EmptyState {
            objectName: "conversationEmpty"
            anchors.fill: list
            visible: !controller.loading && list.count === 0
            icon: "wave"
            title: "Начните разговор"
            message: "Сообщения появятся здесь и синхронизируются на ваших устройствах."
        }

        ListView {
            id: list
            objectName: "timeline"
            anchors.top: parent.top
            anchors.bottom: typingSlot.top
            width: parent.width
            visible: list.count > 0
            model: timeline
            clip: true
            reuseItems: true
            cacheBuffer: 800
            topMargin: 14
            bottomMargin: 12
            boundsBehavior: Flickable.StopAtBounds
            activeFocusOnTab: true
            keyNavigationEnabled: true
            highlightFollowsCurrentItem: false
            currentIndex: -1
            Accessible.role: Accessible.List
            Accessible.name: "Сообщения"
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            onContentYChanged: {
                conversation.checkPaging()
                conversation.updateAtBottom(moving)
            }
            onMovementEnded: conversation.updateAtBottom(true)
            onContentHeightChanged: {
                // the newest message stays in view while the list is at its bottom
                if (conversation.atBottom && !controller.loadingOlder && conversation.anchorId === "" && !moving)
                    Qt.callLater(conversation.keepBottom)
                else
                    conversation.updateAtBottom(false)
            }
            onHeightChanged: if (conversation.atBottom) Qt.callLater(conversation.keepBottom)
            onCurrentIndexChanged: {
                if (currentIndex < 0)
                    return
                positionViewAtIndex(currentIndex, ListView.Contain)
                conversation.updateAtBottom(true)
            }
            onMovementStarted: conversation.leaveComposer()
            // the list itself has the keyboard (not a control inside a message)
            // (the view hands its focus on to the current row, which counts as the list's own)
            readonly property bool ownFocus: activeFocus && (conversation.Window.activeFocusItem === list
                                                            || (currentItem !== null && conversation.Window.activeFocusItem === currentItem))
            // later: choosing the row moves the focus into it, which this binding reads
            onOwnFocusChanged: if (ownFocus && currentIndex < 0 && count > 0) Qt.callLater(list.chooseNewest)
            function chooseNewest() {
                if (ownFocus && currentIndex < 0 && count > 0)
                    currentIndex = count - 1
            }
            Keys.onPressed: function (event) {
                if (conversation.handleScrollKey(event))
                    return
                if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Menu) && currentItem) {
                    conversation.openMessageMenu(currentItem.messageId)
                    event.accepted = true
                }
            }

            header: Item {
                width: list.width
                height: controller.hasOlder ? 44 : 4
                KilmSpinner {
                    anchors.centerIn: parent
                    visible: controller.hasOlder && controller.loadingOlder
                    width: 22
                    height: 22
                    color: Kilm.theme.accent
                }
                KilmTextButton {
                    objectName: "loadOlderButton"
                    anchors.centerIn: parent
                    visible: controller.hasOlder && !controller.loadingOlder
                    label: "Загрузить предыдущие"
                    color: Kilm.theme.accent
                    tapAction: conversation.loadOlder
                }
            }

            delegate: Column {
                id: row
                required property var model
                required property int index
                readonly property string messageId: model.messageId
                // where the message itself starts in the row (below its day divider, if any)
                readonly property real messageY: messageBubble.y
                width: list.width
                leftPadding: 16
                rightPadding: 16

                Loader {
                    active: row.model.dayLabel !== ""
                    visible: active
                    width: row.width - 32
                    sourceComponent: MessageDateDivider {
                        width: row.width - 32
                        label: row.model.dayLabel
                    }
                }
                MessageBubble {
                    id: messageBubble
                    objectName: "bubble_" + row.model.messageId
                    width: row.width - 32
                    maxWidth: 0.72 * (conversation.Window.window ? Math.min(conversation.Window.window.width, row.width) : row.width)
                    activeFocusOnTab: false
                    current: list.ownFocus && list.currentIndex === row.index
                    appState: conversation.appState
                    chatId: controller.chatId
                    messageId: row.model.messageId
                    clientId: row.model.clientId
                    type: row.model.type
                    kind: row.model.kind
                    text: row.model.text
                    displayText: row.model.displayText
                    richText: row.model.richText
                    senderId: row.model.senderId
                    senderName: row.model.senderName
                    senderIsBot: row.model.senderIsBot
                    own: row.model.own
                    showSender: row.model.showSender
                    createdAt: row.model.createdAt
                    timeLabel: row.model.timeLabel
                    edited: row.model.edited
                    pinned: row.model.pinned
                    forwarded: row.model.forwarded
                    isReply: row.model.isReply
                    delivery: row.model.delivery
                    readByAny: row.model.readByAny
                    reactions: row.model.reactions
                    botButtons: row.model.botButtons
                    hasAttachment: row.model.hasAttachment
                    attachmentName: row.model.attachmentName
                    attachmentSize: row.model.attachmentSize
                    attachmentSizeLabel: row.model.attachmentSizeLabel
                    mimeType: row.model.mimeType
                    durationMs: row.model.durationMs
                    durationLabel: row.model.durationLabel
                    imageWidth: row.model.imageWidth
                    imageHeight: row.model.imageHeight
                    sealed: row.model.sealed
                    attachmentUrl: row.model.attachmentUrl
                    dayLabel: row.model.dayLabel
                    dayStart: row.model.dayStart
                    menuAction: function () { conversation.openMessageMenu(row.messageId) }
                    replyAction: function () { conversation.startReply(row.messageId) }
                    reactAction: function (emoji) { controller.react(row.messageId, emoji) }
                    openAttachmentAction: function () { controller.openAttachment(row.messageId) }
                    botButtonAction: function (r, c) { controller.pressBotButton(row.messageId, r, c) }
                    linkAction: function (url) { controller.openLink(url) }
                }
            }

            // A click anywhere in the list takes the keyboard from the composer.
            TapHandler {
                onTapped: conversation.leaveComposer()
            }
        }

        // The day of the messages at the top of the view, while the list moves.
        MessageDateDivider {
            id: stickyDay
            objectName: "stickyDay"
            width: list.width
            y: 2
            z: 1
            readonly property int topRow: list.indexAt(list.width / 2, list.contentY + 20)
            label: topRow >= 0 && list.count > 0 ? Format._conversationDateLabel(timeline.messageAt(topRow).createdAt) : ""
            opacity: list.moving && label !== "" ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 160 } }
        }

        JumpToNewestButton {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.bottom: typingSlot.top
            anchors.bottomMargin: 12
            z: 1
            visible: !conversation.atBottom && list.count > 0
            count: controller.newBelowCount
            tapAction: function () { conversation.scrollToBottom(true) }
        }

        Item {
            id: typingSlot
            anchors.bottom: composer.top
            width: parent.width
            height: controller.typing ? dots.height + 6 : 0
            TypingDots {
                id: dots
                objectName: "typingDots"
                x: 16
                visible: controller.typing
                dotColor: Kilm.theme.accent
            }
        }

        Composer {
            id: composer
            anchors.bottom: parent.bottom
            width: parent.width
            focus: true
            replyTarget: controller.replyTarget
            editingMessageId: controller.editingMessageId
            sending: controller.sending
            uploads: uploads
            recorder: recorder
            videoBusy: videoNotes.busy
            sendAction: function (text) { controller.sendText(text) }
            changedAction: conversation.composerEdited
            attachAction: conversation.attach
            videoNoteAction: conversation.recordVideoNote
            pasteAction: conversation.pasteFiles
            editLastAction: conversation.editLastOwn
            cancelReplyAction: function () { controller.cancelReply() }
            cancelEditAction: function () { controller.cancelEdit() }
            scrollKeyAction: conversation.handleScrollKey
        }
    }

    // Files dragged from the desktop: the whole screen takes them.
    DropArea {
        id: drop
        objectName: "fileDropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onEntered: function (drag) { drag.accept(Qt.CopyAction) }
        onDropped: function (drop) {
            if (drop.hasUrls) {
                conversation.offerFiles(drop.urls)
                drop.accept(Qt.CopyAction)
            }
        }
    }
    FileDropOverlay {
        objectName: "fileDropOverlay"
        anchors.fill: parent
        anchors.margins: 12
        visible: drop.containsDrag
    }
}
