import QtQuick
import Kestalunid

// How a chat row enters the list: it fades in while rising from 12 below its place, over
// 230 ms plus 28 ms for each row above it (counted up to six). Used for the rows of the first
// build and for a chat that newly enters the list; rows that stay are never animated again.
Transition {
    id: entry
    property bool motion: true
    enabled: motion
    SequentialAnimation {
        PropertyAction { property: "opacity"; value: 0 }
        ParallelAnimation {
            NumberAnimation {
                property: "opacity"
                from: 0
                to: 1
                duration: 230 + 28 * Math.max(0, Math.min(6, entry.ViewTransition.index))
                easing.type: Easing.OutCubic
            }
            NumberAnimation {
                property: "y"
                from: entry.ViewTransition.destination.y + 12
                to: entry.ViewTransition.destination.y
                duration: 230 + 28 * Math.max(0, Math.min(6, entry.ViewTransition.index))
                easing.type: Easing.OutCubic
            }
        }
    }
}
