import QtQuick
import Kestalunid

// The root right after start without a stored session: the sign-in home.
KestalunidApp {
    width: 1280
    height: 720
    appState: QtObject {
        property bool signedIn: false
        property bool needsProfile: false
        property var appearance: ({})
    }
}
