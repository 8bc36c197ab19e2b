import QtQuick
import Kestalunid

// The spinner a list shows while it is pulled down beyond its top (a reload on release).
Item {
    id: indicator
    property Flickable flickable: null
    readonly property real pull: flickable ? Math.max(0, -flickable.verticalOvershoot) : 0
    width: parent ? parent.width : 0
    height: 40
    y: Math.min(pull, 70) - height
    visible: pull > 4
    KilmSpinner {
        anchors.centerIn: parent
        width: 24
        height: 24
        stroke: 2.5
        color: Kilm.theme.accent
        opacity: Math.min(1, indicator.pull / 70)
    }
}
