import QtQuick
import Kestalunid

// The sign-out confirmation over the settings section, light theme.
Rectangle {
    width: 900
    height: 640
    color: Kilm.theme.background
    Binding { target: Kilm; property: "theme"; value: Kilm.kilmTheme(false, Kilm.defaultAccent) }
    SettingsSection {
        id: settings
        anchors.fill: parent
        appState: QtObject { property var profile: ({ displayName: "Анна Петрова", username: "anna_p" }) }
        Component.onCompleted: Qt.callLater(settings.confirmLogout)
    }
}
