import QtQuick
import Kestalunid

// Registration in the light theme, wide window.
Item {
    width: 1280
    height: 720
    Binding { target: Kilm; property: "theme"; value: Kilm.kilmTheme(false, Kilm.defaultAccent) }
    RegistrationPage {
        anchors.fill: parent
        appState: QtObject { property var profile: ({ email: "anna@example.ru" }) }
    }
}
