import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// The full-window recorder of a round video note. Holding the record button (the mouse, a
// touch, or Space) records; sliding more than 80 to the left marks the take to be thrown away
// ("Отпустите, чтобы удалить" and the ring turn red); letting go ends the take. A take of 600 ms
// or more closes the page and hands {path, durationUs, width, height} to `taken(result)`; a
// shorter one stays with a notice. The ring shows the part of the 60 s used. Escape while
// recording throws the take away; otherwise it closes the page like "Закрыть". The state is
// the C++ `VideoNoteRecorder`.
Item {
    id: page
    objectName: "VideoNoteRecorderPage"
    // Fade and grow in, like the call screen.
    readonly property string pageRoute: "call"
    readonly property Item initialFocusItem: recordButton
    property QtObject appState: null
    property string chatId
    // The kept take; the page closes right after it.
    signal taken(var result)
    // Test pictures in place of the machine's cameras (gallery scenes); undefined: the cameras.
    property var cameraSources: undefined
    readonly property alias recorder: recorder
    readonly property color blue: "#2AABEE"
    readonly property color red: "#EF4444"
    readonly property color drawColor: recorder.cancelling ? red : blue
    readonly property bool motion: KilmPlatform.motionAllowed(page)
    // Plain JavaScript state that outlives the page: a late result sees it is gone.
    readonly property var life: ({ alive: true })

    VideoNoteRecorder {
        id: recorder
        videoSink: preview.videoSink
        cameraSources: page.cameraSources
        onNotice: function (text) { Kilm.notice(page, text) }
        onFinished: function (result) { page.finishWith(result) }
    }
    Component.onCompleted: recorder.start()
    Component.onDestruction: {
        life.alive = false
        recorder.close()
    }
    Connections {
        target: Qt.application
        function onStateChanged() { recorder.setApplicationActive(Qt.application.state === Qt.ApplicationActive) }
    }

    function finishWith(result) {
        if (!life.alive)
            return
        page.taken(result)
        page.closePage()
    }
    function closePage() {
        recorder.close()
        const navigator = Kilm.findNavigator(page)
        if (navigator)
            navigator.close()
    }

    Rectangle {
        anchors.fill: parent
        color: "#0B0B0F"
    }
    // Clicks do not reach the screen below.
    MouseArea { anchors.fill: parent }

    KilmRoundButton {
        id: closeButton
        objectName: "videoNoteCloseButton"
        x: 12
        y: 12
        iconName: "close"
        iconColor: "white"
        hoverColor: Qt.rgba(1, 1, 1, 0.12)
        label: "Закрыть"
        enabled: !recorder.recording
        onTriggered: page.closePage()
    }
    KilmRoundButton {
        id: switchButton
        objectName: "videoNoteSwitchButton"
        anchors.right: parent.right
        anchors.rightMargin: 12
        y: 12
        iconName: "camera-switch"
        iconColor: "white"
        hoverColor: Qt.rgba(1, 1, 1, 0.12)
        label: "Сменить камеру"
        enabled: recorder.cameraReady && !recorder.recording
        onTriggered: recorder.switchCamera()
    }

    Column {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -20
        spacing: 22

        Text {
            objectName: "videoNoteTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: recorder.title
            color: recorder.recording && recorder.cancelling ? page.red : "white"
            font: Kilm.kilmText(16, { weight: Font.Bold }).font
        }

        Item {
            id: circleBox
            objectName: "videoNoteCircle"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 286
            height: 286
            scale: recorder.recording ? 1.04 : 1.0
            Behavior on scale {
                enabled: page.motion
                NumberAnimation { duration: 180; easing.type: Easing.OutBack; easing.overshoot: 1.2 }
            }

            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: "#1C1C22"
            }
            RoundVideoView {
                id: preview
                objectName: "videoNotePreview"
                anchors.fill: parent
                mirrored: true
                visible: recorder.cameraReady
            }
            KilmSpinner {
                objectName: "videoNoteSpinner"
                anchors.centerIn: parent
                width: 32
                height: 32
                stroke: 3
                color: Qt.rgba(1, 1, 1, 0.7)
                visible: !recorder.cameraReady && recorder.errorText === ""
            }
            Text {
                objectName: "videoNoteError"
                anchors.centerIn: parent
                width: parent.width - 48
                visible: !recorder.cameraReady && recorder.errorText !== ""
                text: recorder.errorText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Qt.rgba(1, 1, 1, 0.7)
                font: Kilm.kilmText(14).font
            }
            VideoNoteRing {
                objectName: "videoNoteRecordRing"
                anchors.fill: parent
                anchors.margins: -8
                visible: recorder.recording
                stroke: 5
                value: recorder.progress
                color: page.drawColor
            }
        }

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 110
            height: 110

            // The record button: hold to record, slide left to throw away, let go to finish.
            Item {
                id: recordButton
                objectName: "videoNoteRecordButton"
                anchors.centerIn: parent
                width: recorder.recording ? 82 : 72
                height: width
                activeFocusOnTab: true
                readonly property bool visualFocus: activeFocus && !hold.pressed
                readonly property bool enabledNow: recorder.cameraReady && !recorder.finishing
                opacity: enabledNow || recorder.recording ? 1 : 0.45
                Behavior on width {
                    enabled: page.motion
                    NumberAnimation { duration: 150; easing.type: Easing.OutCubic }
                }
                Accessible.role: Accessible.Button
                Accessible.name: recorder.recording ? "Остановить запись" : "Записать видеосообщение"
                Accessible.description: "Удерживайте для записи · смахните влево для отмены"

                // the glow of its colour
                Rectangle {
                    anchors.centerIn: parent
                    width: parent.width + (recorder.recording ? 30 : 18)
                    height: width
                    radius: width / 2
                    color: Kilm.alpha(page.drawColor, 0.35)
                    opacity: 0.6
                }
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: page.drawColor
                    FocusRing { control: recordButton; cornerRadius: width / 2 }
                }
                KilmIcon {
                    anchors.centerIn: parent
                    name: recorder.recording ? "stop" : "video"
                    size: 30
                    color: "white"
                }

                MouseArea {
                    id: hold
                    anchors.fill: parent
                    anchors.margins: -6
                    pressAndHoldInterval: 250
                    property real startX: 0
                    property bool holding: false
                    onPressed: function (mouse) {
                        startX = mapToItem(page, mouse.x, mouse.y).x
                        recordButton.forceActiveFocus(Qt.MouseFocusReason)
                    }
                    onPressAndHold: {
                        if (!recordButton.enabledNow)
                            return
                        holding = true
                        recorder.startRecording()
                    }
                    onPositionChanged: function (mouse) {
                        if (holding)
                            recorder.updateRecording(mapToItem(page, mouse.x, mouse.y).x - startX)
                    }
                    onReleased: page.endHold()
                    onCanceled: page.endHold()
                }
                Keys.onPressed: function (event) {
                    if ((event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && !event.isAutoRepeat) {
                        if (recordButton.enabledNow)
                            recorder.startRecording()
                        event.accepted = true
                    } else if (event.key === Qt.Key_Escape && recorder.recording) {
                        recorder.updateRecording(-1000)
                        recorder.finishRecording()
                        event.accepted = true
                    }
                }
                Keys.onReleased: function (event) {
                    if ((event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && !event.isAutoRepeat) {
                        recorder.finishRecording()
                        event.accepted = true
                    }
                }
            }
        }

        Text {
            objectName: "videoNoteHint"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Удерживайте для записи · смахните влево для отмены"
            color: Qt.rgba(1, 1, 1, 0.54)
            font: Kilm.kilmText(12).font
        }
    }

    function endHold() {
        if (!hold.holding)
            return
        hold.holding = false
        recorder.finishRecording()
    }
}
