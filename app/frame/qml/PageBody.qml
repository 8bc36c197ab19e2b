import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// A vertically scrolling body of a settings-like page: 20 of padding, at most 640 wide,
// placed at the top centre.
Flickable {
    id: root
    default property alias content: column.data
    anchors.fill: parent
    contentWidth: width
    contentHeight: column.height + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    Column {
        id: column
        width: Math.min(640, root.width - 40)
        x: (root.width - width) / 2
        y: 20
    }
}
