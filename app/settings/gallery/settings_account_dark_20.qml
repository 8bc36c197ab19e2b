import QtQuick
import Kestalunid

// The settings topic "account", dark theme, text at 20 px.
SettingsScene {
    kind: "account"
    dark: true
    fontSize: 20
    height: 864
}
