import QtQuick
import QtQuick.Shapes
import Kestalunid

// A progress ring around a round video: a faint white track and, from the top clockwise, the
// part done (`value` 0…1) in `color`.
Item {
    id: ring
    property real value: 0
    property real stroke: 4
    property color color: "#2AABEE"
    property color trackColor: Qt.rgba(1, 1, 1, 0.18)
    readonly property real clamped: Math.max(0, Math.min(1, value))

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeColor: ring.trackColor
            strokeWidth: ring.stroke
            fillColor: "transparent"
            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: (ring.width - ring.stroke) / 2
                radiusY: (ring.height - ring.stroke) / 2
                startAngle: 0
                sweepAngle: 360
            }
        }
        ShapePath {
            strokeColor: ring.clamped > 0 ? ring.color : "transparent"
            strokeWidth: ring.stroke
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: (ring.width - ring.stroke) / 2
                radiusY: (ring.height - ring.stroke) / 2
                startAngle: -90
                sweepAngle: 360 * ring.clamped
            }
        }
    }
}
