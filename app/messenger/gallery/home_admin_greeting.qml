import QtQuick
import Kestalunid

// The administrator greeting after sign-in, dark theme.
Item {
    id: scene
    width: 900
    height: 640
    Rectangle {
        anchors.fill: parent
        color: Kilm.theme.background
    }
    HomeShellChecks {
        appState: QtObject { property var profile: ({ displayName: "Модератор", isAdmin: true }) }
        updateCheck: QtObject {
            property bool available: false
            property string version: ""
            property string notes: ""
            property bool required: false
            signal found()
            function offer(v, n, r) { version = v; notes = n; required = r; available = true; found() }
            function start() {  }
            function openLink() { return false }
        }
    }
}
