import QtQuick
import Kestalunid

// The offer of a newer build that can wait ("Позже", "Обновить"), dark theme.
Item {
    id: scene
    width: 900
    height: 640
    Rectangle {
        anchors.fill: parent
        color: Kilm.theme.background
    }
    HomeShellChecks {
        appState: QtObject { property var profile: ({ displayName: "Анна Петрова" }) }
        updateCheck: QtObject {
            property bool available: false
            property string version: ""
            property string notes: ""
            property bool required: false
            signal found()
            function offer(v, n, r) { version = v; notes = n; required = r; available = true; found() }
            function start() { offer("1.4.0", "Реакции на сообщения, быстрый поиск по чатам и исправления в звонках.", false) }
            function openLink() { return false }
        }
    }
}
