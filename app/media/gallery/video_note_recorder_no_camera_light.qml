import QtQuick
import Kestalunid

// The video-note recorder on a machine without a camera: the reason in the circle, the record
// and switch buttons disabled, light theme.
Item {
    width: 900
    height: 720
    Appearance { id: values; map: ({ theme: "Светлая" }) }
    Binding { target: Kilm; property: "theme"; value: Kilm.kilmTheme(values.dark, values.accent) }
    VideoNoteRecorderPage {
        anchors.fill: parent
        cameraSources: []
    }
}
