import QtQuick
import Kestalunid

// The composer in each of its states on the chat's wallpaper (empty, text, answering, editing,
// recording, sending files, a voice message that did not go), the drop veil and voice
// messages in both bubble colours.
Row {
    id: board
    spacing: 12

    QtObject {
        id: recording
        property bool recording: true
        property bool busy: false
        property real recordedMs: 7000
        function toggle() {}
        function cancel() {}
    }
    QtObject {
        id: unsentVoice
        property bool recording: false
        property bool busy: false
        property bool unsent: true
        property real recordedMs: 0
        function toggle() {}
        function cancel() {}
        function retry() {}
        function discard() {}
    }
    QtObject {
        id: uploading
        property bool busy: true
        property int uploadedCount: 1
        property int uploadTotal: 3
        property string currentName: "Отчёт за квартал.pdf"
        property real sentBytes: 12897484
        property real currentBytes: 31457280
        function cancel() {}
    }

    Item {
        width: 430
        height: 860
        ChatWallpaper { anchors.fill: parent }
        Column {
            width: parent.width
            spacing: 14
            topPadding: 10
            Composer { width: parent.width }
            Composer { width: parent.width; text: "Встретимся у входа в 18:30,\nвозьми, пожалуйста, документы" }
            Composer {
                width: parent.width
                replyTarget: ({ messageId: "m1", senderName: "Борис Петров", displayText: "Созвонимся после обеда, если получится?" })
                text: "Да, давай в три"
            }
            Composer { width: parent.width; replyTarget: ({ messageId: "m3", senderName: "Вера", displayText: "" }) }
            Composer { width: parent.width; editingMessageId: "m2"; editingText: "Старый текст сообщения" }
            Composer { width: parent.width; recorder: recording }
            Composer { width: parent.width; uploads: uploading }
            Composer { width: parent.width; recorder: unsentVoice }
        }
    }
    Item {
        width: 430
        height: 860
        ChatWallpaper { anchors.fill: parent }
        Column {
            x: 16
            y: 16
            spacing: 16
            Rectangle {
                width: 260
                height: 64
                radius: 18
                color: Kilm.theme.dark ? "#222228" : "#E9E9EE"
                VoiceMessagePlayer { x: 12; anchors.verticalCenter: parent.verticalCenter; durationMs: 14000; color: Kilm.theme.accent }
            }
            Rectangle {
                width: 260
                height: 64
                radius: 18
                color: Kilm.alpha(Kilm.theme.accent, 0.9)
                VoiceMessagePlayer { x: 12; anchors.verticalCenter: parent.verticalCenter; durationMs: 3000; color: "#09090B" }
            }
            Rectangle {
                width: 260
                height: 80
                radius: 18
                color: Kilm.theme.dark ? "#222228" : "#E9E9EE"
                VoiceMessagePlayer {
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    durationMs: 0
                    color: Kilm.theme.accent
                    Component.onCompleted: player.toggle() // no message to play: the error state
                }
            }
            TypingDots { dotColor: Kilm.theme.accent }
        }
        FileDropOverlay {
            x: 12
            y: 330
            width: parent.width - 24
            height: 340
        }
    }
}
