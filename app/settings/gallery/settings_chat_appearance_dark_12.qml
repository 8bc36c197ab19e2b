import QtQuick
import Kestalunid

// The settings topic "chatAppearance", dark theme, text at 12 px.
SettingsScene {
    kind: "chatAppearance"
    dark: true
    fontSize: 12
    height: 1900
    map: ({ wallpaperImage: KilmSupport.asset("branding/kestalunid_icon.png").toString(), wallpaperOpacity: 0.4, outgoing: 0xFF5856D6, incoming: 0xFF27243F, shape: "Угловатые" })
}
