import QtQuick
import Kestalunid

// A mandatory update: only "Обновить", no dismissal, dark theme.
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
            function start() { offer("2.0.0", "Эта версия больше не поддерживается сервером. Установите обновление, чтобы продолжить.", true) }
            function openLink() { return false }
        }
    }
}
