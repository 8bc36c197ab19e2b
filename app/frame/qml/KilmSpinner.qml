import QtQuick
import QtQuick.Shapes
import Kestalunid

// A small busy indicator: a turning three-quarter ring.
Item {
    id: root
    property real stroke: 2
    property color color: Kilm.secondaryText
    property bool running: visible
    implicitWidth: 22
    implicitHeight: 22
    Accessible.role: Accessible.Indicator
    Accessible.name: "Загрузка"

    Shape {
        anchors.fill: parent
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: root.running
        }
        ShapePath {
            strokeColor: root.color
            strokeWidth: root.stroke
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: root.width / 2
                centerY: root.height / 2
                radiusX: (root.width - root.stroke) / 2
                radiusY: (root.height - root.stroke) / 2
                startAngle: -90
                sweepAngle: 270
            }
        }
    }
}
