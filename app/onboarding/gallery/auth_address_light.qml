import QtQuick
import Kestalunid

// Sign-in, address step, in the light theme.
Item {
    width: 1280
    height: 720
    Binding { target: Kilm; property: "theme"; value: Kilm.kilmTheme(false, Kilm.defaultAccent) }
    AuthPage {
        anchors.fill: parent
        email: "anna@example.ru"
    }
}
