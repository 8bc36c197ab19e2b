import QtQuick
import Kestalunid

// The thin bar under a search field while a search runs: a short accent stripe that runs
// across (standing still when the desktop asks for less motion).
Item {
    id: bar
    property bool running: false
    implicitHeight: 3
    clip: true
    opacity: running ? 1 : 0
    Accessible.role: Accessible.ProgressBar
    Accessible.name: "Идёт поиск"

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Kilm.alpha(Kilm.theme.accent, 0.18)
    }
    Rectangle {
        id: stripe
        width: bar.width * 0.35
        height: parent.height
        radius: height / 2
        color: Kilm.theme.accent
        x: KilmPlatform.motionAllowed(bar) ? -width : (bar.width - width) / 2
        NumberAnimation on x {
            running: bar.running && bar.visible && KilmPlatform.motionAllowed(bar)
            from: -stripe.width
            to: bar.width
            duration: 900
            loops: Animation.Infinite
            easing.type: Easing.InOutQuad
        }
    }
}
