import QtQuick
import Kestalunid

// The settings topic "privacy", dark theme, text at 12 px.
SettingsScene {
    kind: "privacy"
    dark: true
    fontSize: 12
    height: 360
}
