import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// A vertically scrolling body of a settings-like page: 20 of padding, at most 640 wide,
// placed at the top centre. Like a list it gives its rows its width: a child that sets no
// width of its own (a button, a panel, a field) is as wide as the body; a child that sets
// one (a picture, a spacer, a line bound to the width) keeps it. The control that takes the
// keyboard is scrolled into view.
Flickable {
    id: root
    default property alias content: column.data
    anchors.fill: parent
    contentWidth: width
    contentHeight: column.height + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    function reveal(item) {
        let inside = false
        for (let i = item; i; i = i.parent)
            if (i === column) {
                inside = true
                break
            }
        if (!inside)
            return
        const top = item.mapToItem(root.contentItem, 0, 0).y - 12
        const bottom = top + item.height + 24
        if (top < contentY)
            contentY = Math.max(0, top)
        else if (bottom > contentY + height)
            contentY = Math.max(0, Math.min(contentHeight - height, bottom - height))
    }
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            const item = root.Window.activeFocusItem
            if (item)
                root.reveal(item)
        }
    }

    Column {
        id: column
        width: Math.min(640, root.width - 40)
        x: (root.width - width) / 2
        y: 20

        // A child at its implicit width has not chosen one.
        function stretchRows() {
            for (let i = 0; i < children.length; ++i) {
                const child = children[i]
                if (child.width === child.implicitWidth && child.implicitWidth > 0)
                    child.width = Qt.binding(function () { return column.width })
            }
        }
        onChildrenChanged: stretchRows()
        Component.onCompleted: stretchRows()
    }
}
