import QtQuick
import Kestalunid

// A round icon button of the media viewer's black bar: white, with a lighter hover.
KilmRoundButton {
    iconColor: "white"
    hoverColor: Qt.rgba(1, 1, 1, 0.12)
}
