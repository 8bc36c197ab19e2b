import QtQuick
import Kestalunid

// The splash drawn in the light theme (the program itself starts dark, before the stored
// appearance is read): the busy indicator, then a start that stopped, side by side.
Row {
    Binding { target: Kilm; property: "theme"; value: Kilm.kilmTheme(false, Kilm.defaultAccent) }
    SplashPage {
        width: 640
        height: 720
    }
    SplashPage {
        width: 640
        height: 720
        failure: "Защищённое хранилище недоступно (открытие)."
    }
}
