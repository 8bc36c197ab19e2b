import QtQuick
import Kestalunid

// The settings topic "appearance", light theme, text at 20 px.
SettingsScene {
    kind: "appearance"
    dark: false
    fontSize: 20
    height: 2700
    map: ({ appBackgroundImage: KilmSupport.asset("branding/kestalunid_icon.png").toString(), appBackgroundOpacity: 0.3, accent: 0xFF34C759 })
}
