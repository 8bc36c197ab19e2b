import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// The bottom of an open chat: the reply (or edit) bar, the upload progress while files go out,
// and the row of the attachment and video-note buttons, the growing text field (1 to 5 lines,
// then it scrolls) or the recording strip, and the round main button that sends the text,
// starts a voice recording when there is none, or sends the recording under way.
//
// Enter sends, Shift+Enter starts a new line, Up in an empty field edits the own last message,
// Ctrl+V of files or a picture offers them like a drop (`pasteAction`). Escape drops the reply,
// else cancels the recording, else drops the edit. Page Up/Down, Ctrl+Home and Ctrl+End go to
// `scrollKeyAction`. The state lives in the screen: `uploads` ({busy, uploadedCount,
// uploadTotal, currentName, sentBytes, currentBytes, cancel()}) and `recorder` ({recording,
// busy, recordedMs, toggle(), cancel()}).
FocusScope {
    id: composer
    objectName: "composer"
    property alias text: field.text
    property alias cursorPosition: field.cursorPosition
    // {messageId, senderName, displayText}; empty when no message is answered.
    property var replyTarget: ({})
    property string editingMessageId
    property string editingText
    property bool sending: false
    property QtObject uploads: null
    property QtObject recorder: null
    // A video note is being sent.
    property bool videoBusy: false
    property var sendAction: null
    property var changedAction: null
    property var attachAction: null
    property var videoNoteAction: null
    property var pasteAction: null
    property var editLastAction: null
    property var cancelReplyAction: null
    property var cancelEditAction: null
    property var scrollKeyAction: null

    readonly property bool replying: !!(replyTarget && replyTarget.messageId)
    readonly property bool editing: editingMessageId !== ""
    readonly property bool recording: !!(recorder && recorder.recording)
    readonly property bool uploading: !!(uploads && uploads.busy)
    readonly property bool busy: uploading || !!(recorder && recorder.busy) || videoBusy
    readonly property bool canSend: field.text.trim().length > 0
    readonly property alias input: field
    readonly property alias mainButton: mainButton

    implicitWidth: 480
    implicitHeight: column.implicitHeight + 16

    function send() {
        if (!canSend || sending)
            return
        const value = field.text.trim()
        field.text = ""
        if (typeof sendAction === "function")
            sendAction(value)
    }
    function focusInput() { field.forceActiveFocus() }
    function pressMain() {
        if (sending || busy)
            return
        if (recording || !canSend) {
            if (recorder)
                recorder.toggle()
        } else {
            send()
        }
    }

    function cancelBar() {
        if (editing) {
            if (typeof cancelEditAction === "function")
                cancelEditAction()
        } else if (replying) {
            if (typeof cancelReplyAction === "function")
                cancelReplyAction()
        }
    }

    // Escape: the reply first, then a running recording, then an edit.
    Keys.onEscapePressed: function (event) {
        if (replying) {
            cancelBar()
        } else if (recording) {
            recorder.cancel()
        } else if (editing) {
            cancelBar()
        } else {
            event.accepted = false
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
        } else if (event.matches(StandardKey.Paste)) {
            if (typeof pasteAction === "function" && pasteAction())
                event.accepted = true
        } else if (event.key === Qt.Key_Up && field.text.length === 0 && !(event.modifiers & (Qt.ShiftModifier | Qt.ControlModifier))) {
            if (typeof editLastAction === "function") {
                editLastAction()
                event.accepted = true
            }
        }
    }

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
                          : "Ответ " + (composer.replyTarget && composer.replyTarget.senderName ? composer.replyTarget.senderName : "")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: Kilm.kilmText(12, { weight: Font.DemiBold }).font
                    color: Kilm.theme.accent
                }
                Text {
                    objectName: "barText"
                    width: parent.width
                    text: composer.editing ? composer.editingText
                          : (composer.replyTarget && composer.replyTarget.displayText ? composer.replyTarget.displayText : "Вложение")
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
                onTriggered: composer.cancelBar()
            }
        }

        // Files going out: which one, how far, and a way to stop.
        Rectangle {
            id: uploadBar
            objectName: "uploadProgress"
            visible: composer.uploading
            width: parent.width
            height: 44
            radius: 12
            color: Kilm.alpha(Kilm.theme.surface, 0.94)
            border.width: 1
            border.color: Kilm.theme.divider
            readonly property real fraction: composer.uploads && composer.uploads.currentBytes > 0
                                             ? Math.min(1, composer.uploads.sentBytes / composer.uploads.currentBytes) : 0
            Accessible.role: Accessible.ProgressBar
            Accessible.name: uploadLine.text
            Column {
                anchors.left: parent.left
                anchors.leftMargin: 14
                anchors.right: uploadStop.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 5
                Text {
                    id: uploadLine
                    objectName: "uploadLine"
                    width: parent.width
                    text: !composer.uploads ? "" : "Отправка " + (composer.uploads.uploadedCount + 1 > composer.uploads.uploadTotal
                                                                  ? composer.uploads.uploadTotal : composer.uploads.uploadedCount + 1)
                          + "/" + composer.uploads.uploadTotal + " · " + composer.uploads.currentName
                          + " · " + Format._fileSize(composer.uploads.sentBytes) + " из " + Format._fileSize(composer.uploads.currentBytes)
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    font: Kilm.kilmText(12, { weight: Font.Medium }).font
                    color: Kilm.theme.onSurface
                }
                Rectangle {
                    width: parent.width
                    height: 3
                    radius: 1.5
                    color: Kilm.alpha(Kilm.theme.accent, 0.22)
                    Rectangle {
                        width: parent.width * uploadBar.fraction
                        height: parent.height
                        radius: 1.5
                        color: Kilm.theme.accent
                    }
                }
            }
            KilmRoundButton {
                id: uploadStop
                objectName: "uploadStop"
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                diameter: 34
                iconSize: 18
                iconName: "close"
                label: "Остановить отправку"
                onTriggered: if (composer.uploads) composer.uploads.cancel()
            }
        }

        // A voice message whose upload failed: its recording is kept to send again or drop.
        Rectangle {
            id: unsentBar
            objectName: "unsentVoice"
            visible: !!(composer.recorder && composer.recorder.unsent) && !composer.recording
            width: parent.width
            height: 44
            radius: 12
            color: Kilm.alpha(Kilm.theme.surface, 0.94)
            border.width: 1
            border.color: Kilm.theme.divider
            Accessible.role: Accessible.StaticText
            Accessible.name: unsentLine.text
            Text {
                id: unsentLine
                anchors.left: parent.left
                anchors.leftMargin: 14
                anchors.right: retryVoice.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: "Голосовое сообщение не отправлено"
                elide: Text.ElideRight
                font: Kilm.kilmFont(12, Font.Medium)
                color: Kilm.theme.onSurface
            }
            KilmTextButton {
                id: retryVoice
                objectName: "retryVoiceButton"
                anchors.right: discardVoice.left
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                label: "Повторить"
                color: Kilm.theme.accent
                enabled: !composer.busy
                tapAction: function () { if (composer.recorder) composer.recorder.retry() }
            }
            KilmRoundButton {
                id: discardVoice
                objectName: "discardVoiceButton"
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                diameter: 34
                iconSize: 18
                iconName: "trash"
                iconColor: Kilm.danger
                label: "Удалить голосовое сообщение"
                onTriggered: if (composer.recorder) composer.recorder.discard()
            }
        }

        Row {
            id: row
            width: parent.width
            spacing: 0

            // While recording: drop the recording. Otherwise: attachments, with the progress
            // of the files going out while busy.
            KilmRoundButton {
                id: cancelRecording
                objectName: "cancelRecordingButton"
                visible: composer.recording
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 1
                diameter: 44
                iconName: "trash"
                iconColor: Kilm.danger
                label: "Отменить запись"
                onTriggered: if (composer.recorder) composer.recorder.cancel()
            }
            KilmRoundButton {
                id: attach
                objectName: "attachButton"
                visible: !composer.recording
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 1
                diameter: 44
                iconName: "attach"
                iconSize: composer.busy ? 0 : 22
                iconColor: Kilm.secondaryText
                label: "Вложения"
                enabled: !composer.busy
                onTriggered: if (typeof composer.attachAction === "function") composer.attachAction()
                Item {
                    anchors.fill: parent
                    visible: composer.busy
                    KilmSpinner {
                        anchors.centerIn: parent
                        width: 30
                        height: 30
                        color: Kilm.theme.accent
                    }
                    Text {
                        objectName: "uploadCount"
                        anchors.centerIn: parent
                        visible: composer.uploading
                        text: composer.uploads ? composer.uploads.uploadedCount + "/" + composer.uploads.uploadTotal : ""
                        font: Kilm.kilmText(8, { weight: Font.DemiBold }).font
                        color: Kilm.theme.onSurface
                    }
                }
            }
            KilmRoundButton {
                id: videoNote
                objectName: "videoNoteButton"
                visible: !composer.recording
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 1
                diameter: 44
                iconName: "camera-front"
                iconColor: Kilm.secondaryText
                label: "Записать видеосообщение"
                enabled: !composer.busy
                onTriggered: if (typeof composer.videoNoteAction === "function") composer.videoNoteAction()
            }

            Item {
                id: inputArea
                width: row.width - mainButton.width - 7 - (composer.recording ? cancelRecording.width : attach.width + videoNote.width)
                height: composer.recording ? 44 : scroller.height
                anchors.bottom: parent.bottom

                Rectangle {
                    id: strip
                    objectName: "recordingStrip"
                    visible: composer.recording
                    anchors.fill: parent
                    radius: 22
                    color: Kilm.theme.fieldFill
                    Accessible.role: Accessible.StaticText
                    Accessible.name: recordingLabel.text
                    RecordingDot {
                        id: recordingDot
                        objectName: "recordingDot"
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        id: recordingLabel
                        objectName: "recordingTime"
                        anchors.left: recordingDot.right
                        anchors.leftMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Запись  " + Format._duration(Math.floor((composer.recorder ? composer.recorder.recordedMs : 0) / 1000))
                        font: Kilm.kilmText(15, { weight: Font.DemiBold }).font
                        color: Kilm.theme.onSurface
                    }
                    Text {
                        anchors.left: recordingLabel.right
                        anchors.leftMargin: 12
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        horizontalAlignment: Text.AlignRight
                        text: "Нажмите микрофон для отправки"
                        elide: Text.ElideRight
                        visible: width > 80
                        font: Kilm.kilmText(12).font
                        color: Kilm.secondaryText
                    }
                }

                ScrollView {
                    id: scroller
                    visible: !composer.recording
                    width: parent.width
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
                        onTextChanged: if (typeof composer.changedAction === "function") composer.changedAction(text)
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
            }

            Item { width: 7; height: 1 }

            KilmRoundButton {
                id: mainButton
                objectName: "sendButton"
                anchors.bottom: parent.bottom
                diameter: 46
                iconName: composer.recording || !composer.canSend ? "mic" : "arrow-up"
                label: composer.recording ? "Отправить голосовое" : "Отправить"
                enabled: !composer.sending && !composer.busy
                busy: composer.sending || composer.busy
                iconColor: Kilm.textOnAccent
                hoverColor: "transparent"
                onTriggered: composer.pressMain()
                Rectangle {
                    z: -1
                    anchors.fill: parent
                    radius: width / 2
                    color: Kilm.theme.accent
                    opacity: mainButton.enabled ? 1 : 0.6
                }
            }
        }
    }
}
