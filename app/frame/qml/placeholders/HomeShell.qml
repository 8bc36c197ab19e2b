import QtQuick
import Kestalunid

// Placeholder of the home shell until the messenger is built: the signed-in user's profile
// page, so that editing the profile, the devices and signing out are reachable.
FocusScope {
    id: shell
    objectName: "HomeShell"
    readonly property Item initialFocusItem: profile.initialFocusItem

    ProfilePage {
        id: profile
        anchors.fill: parent
        closable: false
    }
}
