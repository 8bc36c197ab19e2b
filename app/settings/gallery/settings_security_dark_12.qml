import QtQuick
import Kestalunid

// The settings topic "security", dark theme, text at 12 px.
SettingsScene {
    kind: "security"
    dark: true
    fontSize: 12
    height: 1050
}
