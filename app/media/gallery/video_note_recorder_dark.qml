import QtQuick
import Kestalunid

// The video-note recorder with its camera showing (a moving test picture), dark theme.
Item {
    width: 900
    height: 720
    Appearance { id: values; map: ({ theme: "Тёмная" }) }
    Binding { target: Kilm; property: "theme"; value: Kilm.kilmTheme(values.dark, values.accent) }
    VideoNoteRecorderPage {
        anchors.fill: parent
        cameraSources: ["videotestsrc is-live=true pattern=smpte"]
    }
}
