import QtQuick
import Kestalunid

// The settings topic "privacy", light theme, text at 20 px.
SettingsScene {
    kind: "privacy"
    dark: false
    fontSize: 20
    height: 486
}
