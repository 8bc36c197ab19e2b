import QtQuick
import Kestalunid

// The settings topic "security", dark theme, text at 20 px.
SettingsScene {
    kind: "security"
    dark: true
    fontSize: 20
    height: 1417
}
