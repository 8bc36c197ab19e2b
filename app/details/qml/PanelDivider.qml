import QtQuick
import Kestalunid

// The hairline between two rows of a card whose rows come and go (inset 16 on both sides).
Item {
    width: parent ? parent.width : 320
    height: 1
    Rectangle {
        x: 16
        width: parent.width - 32
        height: 1
        color: Kilm.theme.divider
    }
}
