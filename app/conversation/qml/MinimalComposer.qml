import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// The text line of an open chat: one growing field (1 to 5 lines) and the send button, with
// the reply bar above it while a message is answered. Enter sends, Shift+Enter starts a new
// line, Up in an empty field edits the own last message, Escape drops the reply (or the edit);
// the keys that scroll the timeline go to `scrollKeyAction`.
FocusScope {
    id: composer
    objectName: "minimalComposer"
    property alias text: field.text
    // {messageId, senderName, displayText}; empty when no message is answered.
    property var replyTarget: ({})
    // The own message being changed here (empty when none) and its text line for the bar.
    property string editingMessageId
    property string editingText
    property var sendAction: null
    property var typingAction: null
    property var editLastAction: null
    property var cancelReplyAction: null
    property var cancelEditAction: null
    // Page Up, Page Down, Ctrl+Home and Ctrl+End scroll the timeline: called with the key event,
    // true when it took the key.
    property var scrollKeyAction: null
    readonly property bool replying: !!(replyTarget && replyTarget.messageId)
    readonly property bool editing: editingMessageId !== ""
    readonly property bool canSend: field.text.trim().length > 0
    readonly property alias input: field

    implicitWidth: 480
    implicitHeight: column.implicitHeight + 16

    function send() {
        if (!canSend)
            return
        const value = field.text
        if (typeof sendAction === "function")
            sendAction(value)
        field.text = ""
    }
    function focusInput() { field.forceActiveFocus() }

    Column {
        id: column
        x: 12
        y: 8
        width: composer.width - 24
        spacing: 6

        Rectangle {
            id: bar
            objectName: composer.editing ? "editBar" : "replyBar"
            visible: composer.replying || composer.editing
            width: parent.width
            height: 44
            radius: 12
            color: Kilm.alpha(Kilm.theme.surface, 0.94)
            border.width: 1
            border.color: Kilm.theme.divider
            Rectangle {
                x: 10
                y: 8
                width: 3
                height: parent.height - 16
                radius: 1.5
                color: Kilm.theme.accent
            }
            KilmIcon {
                id: barIcon
                x: 22
                anchors.verticalCenter: parent.verticalCenter
                name: composer.editing ? "edit" : "reply"
                size: 18
                color: Kilm.theme.accent
            }
            Column {
                anchors.left: barIcon.right
                anchors.leftMargin: 10
                anchors.right: barClose.left
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    width: parent.width
                    text: composer.editing ? "Изменение сообщения"
                          : "Ответ" + (composer.replyTarget && composer.replyTarget.senderName ? ": " + composer.replyTarget.senderName : "")
                    elide: Text.ElideRight
                    font: Kilm.kilmText(12, { weight: Font.DemiBold }).font
                    color: Kilm.theme.accent
                }
                Text {
                    objectName: "barText"
                    width: parent.width
                    text: composer.editing ? composer.editingText
                          : (composer.replyTarget && composer.replyTarget.displayText ? composer.replyTarget.displayText : "")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: Kilm.kilmText(12).font
                    color: Kilm.secondaryText
                }
            }
            KilmRoundButton {
                id: barClose
                objectName: "barClose"
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                diameter: 34
                iconSize: 18
                iconName: "close"
                label: composer.editing ? "Отменить изменение" : "Отменить ответ"
                onTriggered: composer.cancel()
            }
        }

        Row {
            width: parent.width
            spacing: 8
            ScrollView {
                id: scroller
                width: parent.width - sendButton.width - 8
                readonly property real lineHeight: Math.ceil(metrics.height)
                height: Math.min(5, Math.max(1, field.lineCount)) * lineHeight + field.topPadding + field.bottomPadding
                anchors.bottom: parent.bottom
                TextArea {
                    id: field
                    objectName: "composerInput"
                    placeholderText: "Сообщение…"
                    placeholderTextColor: Kilm.hintText
                    wrapMode: TextEdit.Wrap
                    selectByMouse: true
                    focus: true
                    font: Kilm.kilmText(15).font
                    color: Kilm.theme.onSurface
                    selectionColor: Kilm.alpha(Kilm.theme.accent, 0.4)
                    selectedTextColor: Kilm.theme.onSurface
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 12
                    bottomPadding: 12
                    Accessible.name: "Сообщение"
                    onTextChanged: if (typeof composer.typingAction === "function") composer.typingAction(text)
                    Keys.onTabPressed: field.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                    Keys.onBacktabPressed: field.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                    Keys.onPressed: function (event) { composer.handleKey(event) }
                    background: Rectangle {
                        radius: 22
                        color: Kilm.theme.fieldFill
                        border.width: 1
                        border.color: field.activeFocus ? Kilm.theme.fieldFocusOutline : Kilm.theme.fieldOutline
                    }
                    FontMetrics { id: metrics; font: field.font }
                }
            }
            KilmRoundButton {
                id: sendButton
                objectName: "sendButton"
                anchors.bottom: parent.bottom
                diameter: 46
                iconName: "send"
                label: "Отправить"
                enabled: composer.canSend
                iconColor: composer.canSend ? Kilm.textOnAccent : Kilm.secondaryText
                hoverColor: "transparent"
                onTriggered: composer.send()
                Rectangle {
                    z: -1
                    anchors.fill: parent
                    radius: width / 2
                    color: composer.canSend ? Kilm.theme.accent : Kilm.theme.fieldFill
                }
            }
        }
    }

    function cancel() {
        if (editing) {
            if (typeof cancelEditAction === "function")
                cancelEditAction()
        } else if (replying) {
            if (typeof cancelReplyAction === "function")
                cancelReplyAction()
        }
    }

    function handleKey(event) {
        const scrolling = event.key === Qt.Key_PageUp || event.key === Qt.Key_PageDown
                       || ((event.key === Qt.Key_Home || event.key === Qt.Key_End) && (event.modifiers & Qt.ControlModifier))
        if (scrolling && typeof scrollKeyAction === "function") {
            scrollKeyAction(event)
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            if (event.modifiers & Qt.ShiftModifier)
                return // the field inserts the line break
            send()
            event.accepted = true
        } else if (event.key === Qt.Key_Up && field.text.length === 0 && !(event.modifiers & (Qt.ShiftModifier | Qt.ControlModifier))) {
            if (typeof editLastAction === "function") {
                editLastAction()
                event.accepted = true
            }
        } else if (event.key === Qt.Key_Escape && (replying || editing)) {
            cancel()
            event.accepted = true
        }
    }
}
