import QtQuick
import Kestalunid

// A settings topic as a gallery scene: the theme and the text size of the scene's appearance
// map, a signed-in profile, and a stand-in for the operations, so nothing asks a server.
Item {
    id: scene
    property bool dark: true
    property real fontSize: 14
    property string kind: "account"
    property var map: ({})
    readonly property Item detail: detail
    width: 440
    height: 900

    Appearance {
        id: look
        map: Object.assign({ theme: scene.dark ? "Тёмная" : "Светлая", fontSize: scene.fontSize }, scene.map)
    }
    Binding { target: Kilm; property: "appearance"; value: look }
    Binding { target: Kilm; property: "theme"; value: Kilm.kilmTheme(look.dark, look.accent) }
    Binding { target: Kilm; property: "textScale"; value: look.textScale }

    SettingsDetail {
        id: detail
        anchors.fill: parent
        kind: scene.kind
        operations: QtObject {}
        appState: QtObject {
            property var profile: ({ displayName: "Анна Петрова", username: "anna_p", email: "anna@example.ru" })
        }
    }
}
