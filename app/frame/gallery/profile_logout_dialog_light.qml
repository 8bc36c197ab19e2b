import QtQuick
import Kestalunid

// The sign-out confirmation over the profile page, light theme.
Item {
    id: scene
    width: 900
    height: 640
    Binding { target: Kilm; property: "theme"; value: Kilm.kilmTheme(false, Kilm.defaultAccent) }
    ProfilePage {
        id: profile
        anchors.fill: parent
        closable: false
        appState: QtObject { property var profile: ({ displayName: "Анна Петрова", username: "anna_p", email: "anna@example.ru" }) }
        Component.onCompleted: Qt.callLater(profile.confirmLogout)
    }
}
