import QtQuick
import Kestalunid

// The settings section as the narrow layout shows it, dark theme.
Rectangle {
    width: 400
    height: 940
    color: Kilm.theme.background
    SettingsSection {
        anchors.fill: parent
        appState: QtObject {
            property string displayName: "Анна Петрова"
            property var profile: ({ displayName: "Анна Петрова", username: "anna_p", email: "anna@example.ru" })
        }
    }
}
