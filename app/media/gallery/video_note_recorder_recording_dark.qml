import QtQuick
import Kestalunid

// The video-note recorder while a take runs (the ring counts the 60 s), dark theme.
Item {
    width: 900
    height: 720
    Appearance { id: values; map: ({ theme: "Тёмная" }) }
    Binding { target: Kilm; property: "theme"; value: Kilm.kilmTheme(values.dark, values.accent) }
    VideoNoteRecorderPage {
        id: page
        anchors.fill: parent
        cameraSources: ["videotestsrc is-live=true pattern=ball"]
        Connections {
            target: page.recorder
            function onChanged() {
                if (page.recorder.cameraReady && !page.recorder.recording && !started) {
                    started = true
                    page.recorder.startRecording()
                }
            }
            property bool started: false
        }
    }
}
