import QtQuick
import Kestalunid

// The sample bubble of the appearance settings: the chosen incoming or outgoing colour and
// corner shape, and "Предпросмотр" under the text while times are switched on.
Rectangle {
    id: sample
    objectName: "sampleBubble"
    property string text
    property bool outgoing: false
    property QtObject appState: null
    readonly property var look: Kilm.appearance
    readonly property color chosen: look ? (outgoing ? look.outgoing : look.incoming) : (outgoing ? "#143C49" : "#141418")
    readonly property bool rounded: !look || look.shape === "Округлые"
    readonly property bool timestamps: look ? look.timestamps : false
    // Never wider than 360; a narrow place asks for less.
    property real maximumWidth: 360

    implicitWidth: Math.min(maximumWidth, Math.max(label.implicitWidth, stamp.visible ? stamp.implicitWidth : 0) + 24)
    implicitHeight: column.implicitHeight + 10 + 7
    width: implicitWidth
    height: implicitHeight
    color: chosen
    radius: rounded ? 16 : 4
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.04)
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Column {
        id: column
        x: 12
        y: 10
        width: sample.width - 24
        Text {
            id: label
            width: Math.min(implicitWidth, sample.maximumWidth - 24)
            text: sample.text
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font: Kilm.kilmText(14).font
            color: "#F4F4F5"
            lineHeight: 1.4
        }
        Text {
            id: stamp
            objectName: "sampleTime"
            visible: sample.timestamps
            anchors.right: parent.right
            text: "Предпросмотр"
            font: Kilm.kilmText(10).font
            color: "#A1A1AA"
        }
    }
}
