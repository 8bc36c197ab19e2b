import QtQuick
import Kestalunid

// The settings section in the light theme for a profile without a user name (a lone "@").
Rectangle {
    width: 400
    height: 940
    color: Kilm.theme.background
    Binding { target: Kilm; property: "theme"; value: Kilm.kilmTheme(false, Kilm.defaultAccent) }
    SettingsSection {
        anchors.fill: parent
        appState: QtObject { property var profile: ({ displayName: "Анна Петрова" }) }
    }
}
