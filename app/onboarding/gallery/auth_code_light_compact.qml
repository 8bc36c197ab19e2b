import QtQuick
import Kestalunid

// Sign-in, code step, on a narrow window in the light theme, with a typed code.
Item {
    width: 420
    height: 760
    Binding { target: Kilm; property: "theme"; value: Kilm.kilmTheme(false, Kilm.defaultAccent) }
    AuthPage {
        anchors.fill: parent
        email: "anna@example.ru"
        sent: true
        countdown: 42
        code: "1234"
    }
}
