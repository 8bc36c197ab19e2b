import QtQuick
import Kestalunid

// The settings topic "security", light theme, text at 20 px.
SettingsScene {
    kind: "security"
    dark: false
    fontSize: 20
    height: 1417
}
