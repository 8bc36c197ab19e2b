import QtQuick
import Kestalunid

// The welcome side of the wide messenger in the light theme: still dark, the text light.
Item {
    width: 910
    height: 720
    Binding { target: Kilm; property: "theme"; value: Kilm.kilmTheme(false, Kilm.defaultAccent) }
    DesktopWelcome { anchors.fill: parent }
}
