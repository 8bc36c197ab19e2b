import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// A round video note in a message: the note's picture in a circle of 220 once its bytes have
// come (played from a temporary file that goes with the bubble), the progress ring in `color`
// around it, a play mark while it is not playing and the length at the bottom right. A click,
// Enter or Space plays or pauses; after the end the next press starts it again. A note that
// cannot be fetched or played shows a broken picture and ignores presses.
AbstractButton {
    id: note
    objectName: "videoNoteBubble"
    property QtObject appState: null
    property string chatId
    property string messageId
    property string url
    property string fileName
    property real durationMs: 0
    property color color: Kilm.theme.accent
    readonly property alias player: player
    readonly property alias video: video

    implicitWidth: 220
    implicitHeight: 220
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: "Видеосообщение, " + label.text + (player.playing ? ", пауза" : ", воспроизвести")
    onClicked: player.toggle()
    Keys.onReturnPressed: player.toggle()
    Keys.onEnterPressed: player.toggle()

    // Minutes and two-digit seconds of the whole seconds (0:05, 1:00, 99:59).
    function formatDuration(ms) {
        const seconds = Math.max(0, Math.min(5999, Math.floor(ms / 1000)))
        const rest = seconds % 60
        return Math.floor(seconds / 60) + ":" + (rest < 10 ? "0" : "") + rest
    }

    VideoNotePlayer {
        id: player
        appState: note.appState
        chatId: note.chatId
        url: note.url
        fileName: note.fileName
        durationMs: note.durationMs
        videoSink: video.videoSink
        messageId: note.messageId
    }

    background: Item {
        FocusRing { control: note; cornerRadius: note.width / 2 }
    }
    contentItem: Item {
        Rectangle {
            objectName: "videoNoteDisc"
            anchors.fill: parent
            anchors.margins: 4
            radius: width / 2
            color: Qt.rgba(0, 0, 0, 0.45)
            visible: !video.hasFrame
        }
        RoundVideoView {
            id: video
            objectName: "videoNoteVideo"
            anchors.fill: parent
            anchors.margins: 4
            visible: player.ready
        }
        KilmSpinner {
            anchors.centerIn: parent
            width: 24
            height: 24
            color: Qt.rgba(1, 1, 1, 0.8)
            visible: !player.ready && !player.failed
        }
        KilmIcon {
            objectName: "videoNoteBroken"
            anchors.centerIn: parent
            name: "broken-image"
            size: 40
            color: Qt.rgba(1, 1, 1, 0.8)
            visible: player.failed
        }
        VideoNoteRing {
            objectName: "videoNoteProgress"
            anchors.fill: parent
            stroke: 4
            value: player.progress
            color: note.color
        }
        Rectangle {
            objectName: "videoNotePlayMark"
            anchors.centerIn: parent
            width: 54
            height: 54
            radius: 27
            color: Qt.rgba(0, 0, 0, 0.55)
            visible: !player.failed
            opacity: player.playing ? 0 : 1
            Behavior on opacity {
                enabled: KilmPlatform.motionAllowed(note)
                NumberAnimation { duration: 150 }
            }
            KilmIcon {
                anchors.centerIn: parent
                anchors.horizontalCenterOffset: 2
                name: "play"
                size: 28
                color: "white"
            }
        }
        Rectangle {
            anchors.right: parent.right
            anchors.rightMargin: 18
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 13
            width: label.implicitWidth + 12
            height: label.implicitHeight + 4
            radius: height / 2
            color: Qt.rgba(0, 0, 0, 0.55)
            Text {
                id: label
                objectName: "videoNoteDuration"
                anchors.centerIn: parent
                text: note.formatDuration(player.totalMs)
                color: "white"
                font: Kilm.kilmText(11, { weight: Font.Medium }).font
            }
        }
    }
    HoverHandler { cursorShape: player.ready ? Qt.PointingHandCursor : Qt.ArrowCursor }
}
