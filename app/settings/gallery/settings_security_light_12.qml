import QtQuick
import Kestalunid

// The settings topic "security", light theme, text at 12 px.
SettingsScene {
    kind: "security"
    dark: false
    fontSize: 12
    height: 1050
}
