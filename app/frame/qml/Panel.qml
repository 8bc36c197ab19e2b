import QtQuick
import Kestalunid

// A grouped card: the children stacked with a 1-wide divider between each two (inset 16),
// 20 of space below the card. The rows take the card's width; the card's own width is that
// of its widest row, and pages make it as wide as themselves.
Item {
    id: root
    default property list<Item> rows
    implicitWidth: {
        let widest = 0
        for (let i = 0; i < rows.length; ++i)
            widest = Math.max(widest, rows[i] ? rows[i].implicitWidth : 0)
        return widest
    }
    implicitHeight: card.height + 20

    Rectangle {
        id: card
        width: root.width
        height: column.height
        color: Kilm.theme.surface
        radius: 16
        border.width: 1
        border.color: Kilm.theme.divider
        clip: true

        Column {
            id: column
            width: parent.width
            Repeater {
                model: root.rows.length
                delegate: Column {
                    id: slot
                    required property int index
                    width: column.width
                    Rectangle {
                        visible: slot.index > 0
                        x: 16
                        width: column.width - 32
                        height: 1
                        color: Kilm.theme.divider
                    }
                    Item {
                        width: column.width
                        height: root.rows[slot.index] ? root.rows[slot.index].height : 0
                        Component.onCompleted: {
                            const row = root.rows[slot.index]
                            row.parent = this
                            row.width = Qt.binding(() => width)
                        }
                    }
                }
            }
        }
    }
}
