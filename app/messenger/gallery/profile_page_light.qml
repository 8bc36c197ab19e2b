import QtQuick
import Kestalunid

// The profile page in the light theme as a full page, without a user name, with the files tab.
Item {
    width: 700
    height: 860
    Binding { target: Kilm; property: "theme"; value: Kilm.kilmTheme(false, Kilm.defaultAccent) }
    ProfilePage {
        anchors.fill: parent
        mediaTab: 1
        appState: QtObject { property var profile: ({ displayName: "Анна Петрова", email: "anna@example.ru" }) }
    }
}
