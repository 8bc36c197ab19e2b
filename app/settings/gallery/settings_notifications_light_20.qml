import QtQuick
import Kestalunid

// The settings topic "notifications", light theme, text at 20 px.
SettingsScene {
    kind: "notifications"
    dark: false
    fontSize: 20
    height: 1674
}
