import QtQuick
import Kestalunid

// The settings topic "privacy", light theme, text at 12 px.
SettingsScene {
    kind: "privacy"
    dark: false
    fontSize: 12
    height: 360
}
