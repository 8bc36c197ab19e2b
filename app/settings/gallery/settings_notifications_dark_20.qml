import QtQuick
import Kestalunid

// The settings topic "notifications", dark theme, text at 20 px.
SettingsScene {
    kind: "notifications"
    dark: true
    fontSize: 20
    height: 1674
}
