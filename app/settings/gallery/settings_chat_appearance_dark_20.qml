import QtQuick
import Kestalunid

// The settings topic "chatAppearance", dark theme, text at 20 px.
SettingsScene {
    kind: "chatAppearance"
    dark: true
    fontSize: 20
    height: 2565
    map: ({ wallpaperImage: KilmSupport.asset("branding/kestalunid_icon.png").toString(), wallpaperOpacity: 0.4, outgoing: 0xFF5856D6, incoming: 0xFF27243F, shape: "Угловатые" })
}
