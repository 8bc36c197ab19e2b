import QtQuick
import Kestalunid

// A sample message bubble of the look settings: the chosen incoming or outgoing colour, the
// message shape (round or angular corners) and, when shown, the time line.
Item {
    id: bubble
    property string text
    property bool outgoing: false
    property string time: "12:30"
    readonly property var look: Kilm.appearance
    readonly property bool angular: look ? look.shape === "Угловатые" : false
    readonly property color fill: look ? (outgoing ? look.outgoing : look.incoming) : Kilm.theme.surface
    readonly property bool showTime: look ? look.timestamps : true
    property real maximumWidth: 280
    readonly property bool lightFill: 0.299 * fill.r + 0.587 * fill.g + 0.114 * fill.b > 0.55

    implicitWidth: Math.min(maximumWidth, Math.max(body.implicitWidth, stamp.visible ? stamp.implicitWidth : 0) + 28)
    implicitHeight: box.height

    Rectangle {
        id: box
        width: parent.width
        height: column.height + 16
        radius: bubble.angular ? 6 : 18
        color: bubble.fill
        // the corner at the sender's side stays sharp
        Rectangle {
            width: box.radius
            height: box.radius
            color: box.color
            anchors.bottom: parent.bottom
            x: bubble.outgoing ? parent.width - width : 0
        }
        Column {
            id: column
            x: 14
            y: 8
            width: parent.width - 28
            spacing: 2
            Text {
                id: body
                width: parent.width
                text: bubble.text
                wrapMode: Text.WordWrap
                font: Kilm.kilmText(15).font
                color: bubble.lightFill ? "#18181B" : "#F4F4F5"
            }
            Text {
                id: stamp
                objectName: "sampleTime"
                width: parent.width
                visible: bubble.showTime
                horizontalAlignment: Text.AlignRight
                text: bubble.time
                font: Kilm.kilmText(11).font
                color: bubble.lightFill ? "#52525B" : "#A1A1AA"
            }
        }
    }
}
