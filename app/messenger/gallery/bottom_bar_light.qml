import QtQuick
import Kestalunid

// The narrow layout's bottom bar, light theme: each section selected in turn; the last bar
// has the keyboard on its third tab.
Rectangle {
    width: 420
    height: 4 * 64 + 5 * 16 + 64 + 16
    color: Kilm.theme.background
    Binding { target: Kilm; property: "theme"; value: Kilm.kilmTheme(false, Kilm.defaultAccent) }

    Column {
        y: 16
        width: parent.width
        spacing: 16
        Repeater {
            model: 4
            KilmBottomBar {
                required property int index
                currentIndex: index
            }
        }
        KilmBottomBar {
            id: keyboardBar
            currentIndex: 0
        }
    }
    // once the window is shown, so that the focus counts as the keyboard's
    Timer { interval: 50; running: true; onTriggered: keyboardBar.tabAt(2).forceActiveFocus(Qt.TabFocusReason) }
}
