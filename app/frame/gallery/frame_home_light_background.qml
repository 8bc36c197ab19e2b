import QtQuick
import Kestalunid

// Light theme, a violet accent, text at 18 / 14 and an app background picture.
KestalunidApp {
    width: 1280
    height: 720
    appState: QtObject {
        property bool signedIn: true
        property bool needsProfile: false
        property var appearance: ({
            theme: "Светлая",
            accent: 0xFF8B5CF6,
            fontSize: 18,
            appBackgroundImage: KilmSupport.asset("branding/kestalunid_icon.png").toString(),
            appBackgroundOpacity: 0.3,
            appBackgroundShade: 0.1
        })
    }
}
