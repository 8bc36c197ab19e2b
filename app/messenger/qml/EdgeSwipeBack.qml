import QtQuick
import Kestalunid

// Dragging the narrow conversation from its left edge (28 wide) to the right goes back: past
// 24 % of the width, or released faster than 700 px/s, it slides away and the back action runs
// 170 ms later; otherwise it returns. A click near the edge still reaches the control under it.
Item {
    id: swipe
    default property alias content: moving.data
    property var backAction: null
    property real offset: 0
    property bool tracking: false
    property real lastDistance: 0
    property real lastTime: 0
    property real velocity: 0

    EdgeSwipe {
        id: edge
        objectName: "conversationEdgeSwipe"
        anchors.fill: parent
        edgeWidth: 28
        onDraggingChanged: {
            if (dragging) {
                swipe.tracking = true
                swipe.offset = 0
                swipe.velocity = 0
                swipe.lastDistance = 0
                swipe.lastTime = Date.now()
            }
        }
        onMoved: function (distance) {
            const now = Date.now()
            const step = distance - swipe.lastDistance
            if (now > swipe.lastTime)
                swipe.velocity = step * 1000 / (now - swipe.lastTime)
            swipe.lastTime = now
            swipe.lastDistance = distance
            // only movement to the right counts
            if (step >= 0)
                swipe.offset = Math.max(0, Math.min(swipe.width, swipe.offset + step))
        }
        onReleased: function () {
            swipe.tracking = false
            if (swipe.offset > swipe.width * 0.24 || swipe.velocity > 700) {
                swipe.offset = swipe.width
                leave.start()
            } else {
                swipe.offset = 0
            }
        }

        Item {
            id: moving
            width: swipe.width
            height: swipe.height
            x: swipe.offset * 0.92
            Behavior on x {
                enabled: !swipe.tracking
                NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
            }
        }
        Rectangle {
            // the shadow to the left of the moving conversation
            visible: swipe.offset > 0
            x: moving.x - width
            width: 18
            height: swipe.height
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.35) }
            }
        }
    }
    Timer {
        id: leave
        interval: 170
        onTriggered: if (typeof swipe.backAction === "function") swipe.backAction()
    }
}
