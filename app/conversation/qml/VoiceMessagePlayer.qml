import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// The play control of a voice message: play/pause, a thin track that shows and seeks the
// position, and the time (the elapsed time while playing, else the whole length). Each
// message has its own player, so two can play at once. A failed start shows
// "Не удалось воспроизвести" in the control; the next press tries again.
Row {
    id: control
    objectName: "voicePlayer"
    property QtObject appState: null
    property string chatId
    property string messageId
    property real durationMs: 0
    property color color: Kilm.theme.accent
    readonly property alias player: player

    width: 220
    spacing: 8

    VoicePlayer {
        id: player
        appState: control.appState
        chatId: control.chatId
        messageId: control.messageId
        Component.onCompleted: durationMs = control.durationMs
    }
    Connections {
        target: control
        function onDurationMsChanged() { player.durationMs = control.durationMs }
    }

    readonly property bool playing: player.playerState === "playing"

    KilmRoundButton {
        id: button
        objectName: "voicePlayButton"
        anchors.verticalCenter: parent.verticalCenter
        diameter: 40
        iconSize: 24
        iconName: player.error !== "" ? "error" : player.loading ? "hourglass" : control.playing ? "pause" : "play"
        iconColor: control.color
        enabled: !player.loading
        label: control.playing ? "Пауза" : "Воспроизвести"
        onTriggered: player.toggle()
    }

    Column {
        width: control.width - button.width - control.spacing
        anchors.verticalCenter: parent.verticalCenter

        Text {
            objectName: "voiceError"
            visible: player.error !== ""
            width: parent.width
            text: player.error
            elide: Text.ElideRight
            font: Kilm.kilmText(12, { weight: Font.DemiBold }).font
            color: control.color
        }

        Slider {
            id: track
            objectName: "voiceTrack"
            width: parent.width
            height: 18
            padding: 0
            from: 0
            to: 1
            value: player.progress
            enabled: player.durationMs > 0
            focusPolicy: Qt.StrongFocus
            Accessible.name: "Позиция"
            onMoved: player.seekTo(value)
            background: Item {
                x: track.leftPadding
                y: track.topPadding + track.availableHeight / 2 - 1.5
                width: track.availableWidth
                height: 3
                Rectangle {
                    anchors.fill: parent
                    radius: 1.5
                    color: Kilm.alpha(control.color, 0.22)
                }
                Rectangle {
                    width: track.visualPosition * parent.width
                    height: parent.height
                    radius: 1.5
                    color: control.color
                }
            }
            handle: Rectangle {
                x: track.leftPadding + track.visualPosition * (track.availableWidth - width)
                y: track.topPadding + track.availableHeight / 2 - height / 2
                width: 10
                height: 10
                radius: 5
                color: control.color
                FocusRing { control: track; cornerRadius: 5 }
            }
        }

        Item { width: 1; height: 5 }

        Text {
            objectName: "voiceTime"
            text: Format._duration(Math.floor((player.positionMs > 0 ? player.positionMs : player.durationMs) / 1000))
            font: Kilm.kilmText(12).font
            color: control.color
        }
    }
}
