import QtQuick
import Kestalunid

// The settings topic "account", dark theme, text at 12 px.
SettingsScene {
    kind: "account"
    dark: true
    fontSize: 12
    height: 640
}
