import QtQuick
import Kestalunid

// The settings topic "privacy", dark theme, text at 20 px.
SettingsScene {
    kind: "privacy"
    dark: true
    fontSize: 20
    height: 486
}
