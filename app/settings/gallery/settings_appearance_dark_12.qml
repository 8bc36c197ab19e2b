import QtQuick
import Kestalunid

// The settings topic "appearance", dark theme, text at 12 px.
SettingsScene {
    kind: "appearance"
    dark: true
    fontSize: 12
    height: 2000
    map: ({ appBackgroundImage: KilmSupport.asset("branding/kestalunid_icon.png").toString(), appBackgroundOpacity: 0.3, accent: 0xFF34C759 })
}
