import QtQuick
import Kestalunid

// The settings topic "notifications", dark theme, text at 12 px.
SettingsScene {
    kind: "notifications"
    dark: true
    fontSize: 12
    height: 1240
}
