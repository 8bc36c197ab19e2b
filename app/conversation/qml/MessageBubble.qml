import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// One message of the conversation: own messages at the right in the accent colour, others' at
// the left; the sender line, the forwarded and reply marks, the content of its kind, the bot's
// buttons, the reactions and the footer. Its properties are the timeline model's roles, so a
// delegate binds `model.<role>`.
//
// A right click, a long touch, the context-menu key, Enter or Space ask for the message menu
// (`menuAction`); a drag to the left past 28 % of the bubble's width asks to reply
// (`replyAction`). Selected text is copied with Ctrl+C; links open through `linkAction(url)`.
Item {
    id: bubble
    objectName: "messageBubble"

    // The model's roles.
    property string messageId
    property string clientId
    property string type
    // "text", "image", "file", "video", "videoNote", "voice" or "unavailable".
    property string kind: "text"
    property string text
    property string displayText
    property string richText
    property string senderId
    property string senderName
    property bool senderIsBot: false
    property bool own: false
    property bool showSender: false
    property var createdAt
    property string timeLabel
    property bool edited: false
    property bool pinned: false
    property bool forwarded: false
    property bool isReply: false
    property string delivery: "sent"
    property bool readByAny: false
    property var reactions: []
    property var botButtons: []
    property bool hasAttachment: false
    property string attachmentName
    property real attachmentSize: 0
    property string attachmentSizeLabel
    property string mimeType
    property real durationMs: 0
    property string durationLabel
    property int imageWidth: 0
    property int imageHeight: 0
    property bool sealed: false
    property string attachmentUrl
    property string dayLabel
    property bool dayStart: false

    // The widest the bubble may be (72 % of the window).
    property real maxWidth: 420
    property QtObject appState: null
    property string chatId
    // Drawn as the keyboard's position in the list.
    property bool current: false

    property var replyAction: null
    property var menuAction: null
    property var reactAction: null
    property var openAttachmentAction: null
    property var botButtonAction: null
    property var linkAction: null

    readonly property color accent: Kilm.theme.accent
    readonly property color bodyColor: own ? Kilm.alpha(accent, 0.9) : (Kilm.theme.dark ? "#222228" : "#E9E9EE")
    readonly property color textColor: own ? "#09090B" : Kilm.theme.onSurface
    // Icons, marks and links: near-black on own messages, the accent on others'.
    readonly property color drawColor: own ? "#09090B" : accent
    readonly property color markColor: own ? "#3F3F46" : accent
    readonly property real padding: 12
    readonly property real contentLimit: Math.max(80, maxWidth - 2 * padding)
    readonly property bool mediaRow: kind === "file" || kind === "video" || kind === "voice" || kind === "videoNote"
    readonly property real swipeLimit: 0.28 * body.width
    property real swipe: 0
    readonly property bool motion: KilmPlatform.motionAllowed(bubble)

    implicitWidth: maxWidth
    implicitHeight: body.height + 8
    width: parent ? parent.width : implicitWidth
    height: implicitHeight
    activeFocusOnTab: true
    Accessible.role: Accessible.ListItem
    Accessible.name: (own ? "Вы" : (senderName !== "" ? senderName : "Сообщение")) + ": " + displayText
                     + ", " + footer.Accessible.name

    function openMenu() {
        if (typeof menuAction === "function")
            menuAction()
    }
    function reply() {
        if (typeof replyAction === "function")
            replyAction()
    }
    function openAttachment() {
        if (typeof openAttachmentAction === "function")
            openAttachmentAction()
    }
    // The text the user selected in this message (empty when none).
    function selectedText() {
        return textLoader.item ? textLoader.item.selectedText : ""
    }

    Keys.onMenuPressed: openMenu()
    Keys.onReturnPressed: openMenu()
    Keys.onEnterPressed: openMenu()
    Keys.onSpacePressed: openMenu()
    Keys.onPressed: function (event) {
        if (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)) {
            openMenu()
            event.accepted = true
        }
    }

    // The swipe's background: the reply arrow at the right end of the row, made only while the
    // row is swiped. (Each optional part of a bubble is made only when the message has it: a
    // new message's bubble is built in the frame it arrives in.)
    Loader {
        anchors.verticalCenter: body.verticalCenter
        x: bubble.width - width - 12
        active: bubble.swipe < -4
        sourceComponent: KilmIcon {
            objectName: "swipeReplyMark"
            opacity: Math.min(1, -bubble.swipe / Math.max(1, bubble.swipeLimit))
            name: "reply"
            size: 24
            color: "#32ADE6"
        }
    }

    Item {
        id: body
        objectName: "bubbleBody"
        width: Math.ceil(column.width + 2 * bubble.padding)
        height: Math.ceil(column.height + 8 + 7)
        x: (bubble.own ? bubble.width - width : 0) + bubble.swipe

        BubbleShape {
            anchors.fill: parent
            color: bubble.bodyColor
            tailRight: bubble.own
        }
        Rectangle {
            // the keyboard's position
            anchors.fill: parent
            anchors.margins: -3
            radius: 18
            color: "transparent"
            border.width: 2
            border.color: bubble.accent
            visible: bubble.current || (bubble.activeFocus && bubble.Window.activeFocusItem === bubble)
        }

        Column {
            id: column
            x: bubble.padding
            y: 8
            spacing: 4
            width: Math.min(bubble.contentLimit, Math.max(senderLine.item ? senderLine.item.implicitWidth : 0,
                                                          forwardMark.item ? forwardMark.item.implicitWidth : 0,
                                                          replyMark.item ? replyMark.item.naturalWidth : 0,
                                                          content.naturalWidth,
                                                          buttons.item ? Math.min(260, bubble.contentLimit) : 0,
                                                          chips.item ? chips.item.naturalWidth : 0,
                                                          footer.implicitWidth))

            Loader {
                id: senderLine
                active: bubble.showSender && !bubble.own && bubble.senderName !== ""
                visible: active
                sourceComponent: Row {
                    objectName: "senderLine"
                    spacing: 5
                    Text {
                        width: Math.min(implicitWidth, column.width - (senderBadge.item ? senderBadge.width + 5 : 0))
                        anchors.verticalCenter: parent.verticalCenter
                        text: bubble.senderName
                        elide: Text.ElideRight
                        font: Kilm.kilmFont(13, Font.DemiBold)
                        color: bubble.accent
                    }
                    Loader {
                        id: senderBadge
                        active: bubble.senderIsBot
                        visible: active
                        anchors.verticalCenter: parent.verticalCenter
                        sourceComponent: BotBadge {
                            objectName: "senderBotBadge"
                            tint: bubble.accent
                        }
                    }
                }
            }

            Loader {
                id: forwardMark
                active: bubble.forwarded
                visible: active
                sourceComponent: Row {
                    objectName: "forwardedMark"
                    spacing: 4
                    KilmIcon { name: "forward"; size: 14; color: bubble.markColor; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Переслано"
                        font: Kilm.kilmFont(12, Font.Medium)
                        color: bubble.markColor
                    }
                }
            }

            Loader {
                id: replyMark
                active: bubble.isReply
                visible: active
                width: column.width
                sourceComponent: Rectangle {
                    objectName: "replyMark"
                    readonly property real naturalWidth: replyText.implicitWidth + 18
                    width: column.width
                    height: replyText.implicitHeight + 10
                    radius: 6
                    color: Qt.rgba(0, 0, 0, 0.10)
                    Rectangle {
                        width: 2
                        height: parent.height - 8
                        y: 4
                        x: 2
                        radius: 1
                        color: bubble.own ? "#3F3F46" : bubble.accent
                    }
                    Text {
                        id: replyText
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Ответ на сообщение"
                        font: Kilm.kilmFont(12)
                        color: bubble.own ? "#27272A" : Kilm.secondaryText
                    }
                }
            }

            Item {
                id: content
                objectName: "bubbleContent"
                // the text is laid out as wide as the bubble may be; its widest line sizes the bubble
                readonly property real naturalWidth: bubble.kind === "text" ? (textLoader.item ? Math.ceil(textLoader.item.contentWidth) + 1 : 0)
                                                   : bubble.kind === "image" ? (imageLoader.item ? imageLoader.item.width : 0)
                                                   : bubble.kind === "voice" || bubble.kind === "videoNote" ? 220
                                                   : bubble.mediaRow ? Math.min(bubble.contentLimit, 250)
                                                   : (unavailableRow.item ? unavailableRow.item.implicitWidth : 0)
                width: column.width
                height: bubble.kind === "text" ? (textLoader.item ? textLoader.item.height : 0)
                      : bubble.kind === "image" ? (imageLoader.item ? imageLoader.item.height : 0)
                      : bubble.kind === "voice" ? (voiceLoader.item ? voiceLoader.item.height : 0)
                      : bubble.kind === "videoNote" ? (videoNoteLoader.item ? videoNoteLoader.item.height : 0)
                      : bubble.mediaRow ? (rowLoader.item ? rowLoader.item.height : 0)
                      : (unavailableRow.item ? unavailableRow.item.height : 0)

                Loader {
                    id: textLoader
                    active: bubble.kind === "text"
                    width: bubble.contentLimit
                    sourceComponent: TextEdit {
                        id: textView
                        objectName: "messageText"
                        width: bubble.contentLimit
                        // presses beside the drawn text belong to the row (its swipe)
                        containmentMask: drawnText
                        Item { id: drawnText; width: textView.contentWidth + 2; height: textView.height }
                        readOnly: true
                        selectByMouse: true
                        persistentSelection: false
                        activeFocusOnTab: false
                        textFormat: TextEdit.RichText
                        wrapMode: TextEdit.Wrap
                        // links take the bubble's colour inline: a style sheet in the text
                        // costs more to read than the whole rest of a new bubble
                        text: "<div style=\"line-height: 135%;\">"
                              + (bubble.richText.indexOf("<a href=") < 0 ? bubble.richText
                                 : bubble.richText.split("<a href=").join("<a style=\"color: " + bubble.drawColor + "\" href="))
                              + "</div>"
                        font: Kilm.kilmFont(14)
                        color: bubble.textColor
                        selectionColor: bubble.own ? Qt.rgba(0, 0, 0, 0.22) : Kilm.alpha(bubble.accent, 0.35)
                        selectedTextColor: bubble.textColor
                        Accessible.role: Accessible.StaticText
                        Accessible.name: bubble.displayText
                        onLinkActivated: function (link) {
                            if (typeof bubble.linkAction === "function")
                                bubble.linkAction(link)
                        }
                        Keys.onPressed: function (event) {
                            if (event.matches(StandardKey.Copy) && selectedText.length > 0) {
                                copy()
                                event.accepted = true
                            }
                        }
                        HoverHandler { cursorShape: textView.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor }
                    }
                }

                Loader {
                    id: imageLoader
                    active: bubble.kind === "image"
                    sourceComponent: ChatImage {
                        appState: bubble.appState
                        chatId: bubble.chatId
                        attachment: ({ url: bubble.attachmentUrl, name: bubble.attachmentName, mimeType: bubble.mimeType,
                                       sealed: bubble.sealed, size: bubble.attachmentSize, width: bubble.imageWidth,
                                       height: bubble.imageHeight, messageId: bubble.messageId })
                        imageWidth: bubble.imageWidth
                        imageHeight: bubble.imageHeight
                        maxSide: Math.min(320, bubble.contentLimit)
                        tint: bubble.own ? "#09090B" : Kilm.secondaryText
                        tapAction: bubble.openAttachment
                    }
                }

                Loader {
                    id: voiceLoader
                    active: bubble.kind === "voice"
                    visible: active
                    sourceComponent: VoiceMessagePlayer {
                        appState: bubble.appState
                        chatId: bubble.chatId
                        messageId: bubble.messageId
                        durationMs: bubble.durationMs
                        color: bubble.drawColor
                    }
                }
                Loader {
                    id: videoNoteLoader
                    active: bubble.kind === "videoNote"
                    visible: active
                    sourceComponent: VideoNoteBubble {
                        appState: bubble.appState
                        chatId: bubble.chatId
                        messageId: bubble.messageId
                        url: bubble.attachmentUrl
                        fileName: bubble.attachmentName
                        durationMs: bubble.durationMs
                        color: bubble.drawColor
                    }
                }
                Loader {
                    id: rowLoader
                    active: bubble.mediaRow && bubble.kind !== "voice" && bubble.kind !== "videoNote"
                    width: parent.width
                    sourceComponent: AbstractButton {
                        id: fileRow
                        objectName: "attachmentRow"
                        width: column.width
                        implicitHeight: Math.max(44, fileText.implicitHeight + 4)
                        focusPolicy: Qt.StrongFocus
                        hoverEnabled: true
                        Accessible.name: fileName.text + (detail.text !== "" ? ", " + detail.text : "")
                        onClicked: bubble.openAttachment()
                        Keys.onReturnPressed: bubble.openAttachment()
                        Keys.onEnterPressed: bubble.openAttachment()
                        background: Item { FocusRing { control: fileRow; cornerRadius: 10 } }
                        contentItem: Item {
                            Rectangle {
                                id: iconCircle
                                width: 40
                                height: 40
                                radius: 20
                                anchors.verticalCenter: parent.verticalCenter
                                color: bubble.own ? Qt.rgba(0, 0, 0, 0.12) : Kilm.alpha(bubble.accent, 0.16)
                                KilmIcon {
                                    objectName: "attachmentIcon"
                                    anchors.centerIn: parent
                                    anchors.horizontalCenterOffset: name === "play" ? 1 : 0
                                    name: bubble.kind === "file" ? "document" : bubble.kind === "voice" ? "mic" : "play"
                                    size: 22
                                    color: bubble.drawColor
                                }
                            }
                            Column {
                                id: fileText
                                anchors.left: iconCircle.right
                                anchors.leftMargin: 10
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 2
                                Text {
                                    id: fileName
                                    objectName: "attachmentName"
                                    width: parent.width
                                    text: bubble.kind === "videoNote" ? "Видеосообщение" : bubble.displayText
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                    font: Kilm.kilmFont(14, Font.Medium)
                                    color: bubble.textColor
                                }
                                Text {
                                    id: detail
                                    objectName: "attachmentDetail"
                                    width: parent.width
                                    visible: text !== ""
                                    text: bubble.kind === "voice" || bubble.kind === "videoNote"
                                          ? bubble.durationLabel : bubble.attachmentSizeLabel
                                    elide: Text.ElideRight
                                    font: Kilm.kilmFont(12)
                                    color: bubble.own ? "#3F3F46" : Kilm.secondaryText
                                }
                            }
                        }
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                    }
                }

                Loader {
                    id: unavailableRow
                    active: bubble.kind === "unavailable"
                    visible: active
                    sourceComponent: Row {
                        objectName: "unavailableContent"
                        spacing: 8
                        BrokenChatImage {
                            width: 44
                            height: 44
                            tint: bubble.own ? "#09090B" : Kilm.secondaryText
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, bubble.contentLimit - 52)
                            text: bubble.displayText
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: Kilm.kilmFont(14)
                            color: bubble.textColor
                            opacity: 0.8
                        }
                    }
                }
            }

            Loader {
                id: buttons
                active: !!bubble.botButtons && bubble.botButtons.length > 0
                visible: active
                width: column.width
                sourceComponent: BotButtons {
                    objectName: "botButtons"
                    width: column.width
                    topPadding: 4
                    rows: bubble.botButtons
                    own: bubble.own
                    pressAction: bubble.botButtonAction
                }
            }

            Loader {
                id: chips
                active: !!bubble.reactions && bubble.reactions.length > 0
                visible: active
                width: column.width
                sourceComponent: ReactionChips {
                    objectName: "reactionChips"
                    width: column.width
                    topPadding: 2
                    reactions: bubble.reactions
                    own: bubble.own
                    toggleAction: bubble.reactAction
                }
            }

            MessageFooter {
                id: footer
                objectName: "messageFooter"
                own: bubble.own
                edited: bubble.edited
                timeLabel: bubble.timeLabel
                delivery: bubble.delivery
                readByAny: bubble.readByAny
            }
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: bubble.openMenu()
    }
    TapHandler {
        acceptedDevices: PointerDevice.TouchScreen
        onLongPressed: bubble.openMenu()
    }
    DragHandler {
        id: swipeDrag
        objectName: "swipeToReply"
        target: null
        yAxis.enabled: false
        // text selection keeps its drags
        grabPermissions: PointerHandler.CanTakeOverFromHandlersOfDifferentType | PointerHandler.ApprovesTakeOverByAnything
        onTranslationChanged: bubble.swipe = Math.min(0, Math.max(-body.width * 0.5, translation.x))
        onActiveChanged: {
            if (active)
                return
            const passed = bubble.swipe <= -bubble.swipeLimit
            springBack.start()
            if (passed)
                bubble.reply()
        }
    }
    NumberAnimation {
        id: springBack
        target: bubble
        property: "swipe"
        to: 0
        duration: bubble.motion ? 220 : 0
        easing.type: Easing.OutBack
    }
}
