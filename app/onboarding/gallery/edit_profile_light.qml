import QtQuick
import Kestalunid

// Profile editing in the light theme.
Item {
    width: 400
    height: 760
    Binding { target: Kilm; property: "theme"; value: Kilm.kilmTheme(false, Kilm.defaultAccent) }
    EditProfile {
        anchors.fill: parent
        appState: QtObject {
            property var profile: ({ displayName: "Анна Петрова", username: "anna_p", bio: "Люблю горы и кофе." })
        }
    }
}
