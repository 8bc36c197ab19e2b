import QtQuick
import Kestalunid

// The settings topic "notifications", light theme, text at 12 px.
SettingsScene {
    kind: "notifications"
    dark: false
    fontSize: 12
    height: 1240
}
