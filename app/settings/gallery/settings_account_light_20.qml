import QtQuick
import Kestalunid

// The settings topic "account", light theme, text at 20 px.
SettingsScene {
    kind: "account"
    dark: false
    fontSize: 20
    height: 864
}
