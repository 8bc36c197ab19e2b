import QtQuick
import Kestalunid

// Placeholder of the home shell until the messenger is built: the settings section under a
// title bar, so that the profile, its editing, the devices and signing out are reachable.
FocusScope {
    id: shell
    objectName: "HomeShell"
    readonly property Item initialFocusItem: settings.initialFocusItem

    Rectangle {
        anchors.fill: parent
        color: Kilm.theme.background
    }

    // The logo and the section's title, as the messenger's narrow top bar shows them.
    Rectangle {
        id: topBar
        width: parent.width
        height: 56
        z: 1
        color: Kilm.theme.topBar
        Row {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            KilmLogo {
                anchors.verticalCenter: parent.verticalCenter
                size: 32
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Настройки"
                font: Kilm.kilmText(18, { weight: Font.DemiBold }).font
                color: Kilm.theme.topBarTitle
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }

    SettingsSection {
        id: settings
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        focus: true
    }
}
