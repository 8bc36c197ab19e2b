import QtQuick
import Kestalunid

// A quiet explanatory note under or above a settings group.
Text {
    leftPadding: 4
    rightPadding: 4
    bottomPadding: 20
    wrapMode: Text.WordWrap
    font: Kilm.kilmText(13).font
    lineHeight: 1.35
    color: Kilm.secondaryText
}
