import QtQuick
import Kestalunid

// The profile page as a 380-wide panel in the light theme, without a user name.
Item {
    width: 380
    height: 680
    Binding { target: Kilm; property: "theme"; value: Kilm.kilmTheme(false, Kilm.defaultAccent) }
    ProfilePage {
        anchors.fill: parent
        appState: QtObject { property var profile: ({ displayName: "Анна Петрова", email: "anna@example.ru" }) }
    }
}
