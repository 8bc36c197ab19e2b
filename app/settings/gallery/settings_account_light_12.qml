import QtQuick
import Kestalunid

// The settings topic "account", light theme, text at 12 px.
SettingsScene {
    kind: "account"
    dark: false
    fontSize: 12
    height: 640
}
