import QtQuick
import Kestalunid

// A number of the look between two bounds (opacity, shade): the title, the value in per cent
// (clamped to the bounds) and a slider that stores what it is moved to.
Item {
    id: row
    property AppearanceEditor editor: null
    property string key
    property string title
    property real fallback: 0
    property real from: 0
    property real to: 1
    readonly property real value: editor && editor.revision >= 0 ? editor.number(key, fallback, from, to) : fallback

    objectName: "slider-" + key
    implicitWidth: 320
    implicitHeight: caption.implicitHeight + slider.implicitHeight + 20
    height: implicitHeight

    Text {
        id: caption
        x: 16
        y: 10
        width: parent.width - 32 - valueText.implicitWidth
        text: row.title
        wrapMode: Text.WordWrap
        font: Kilm.kilmText(15, { weight: Font.Medium }).font
        color: Kilm.theme.onSurface
    }
    Text {
        id: valueText
        anchors.right: parent.right
        anchors.rightMargin: 16
        y: 10
        text: Math.round(slider.value * 100) + " %"
        font: Kilm.kilmText(14).font
        color: Kilm.secondaryText
    }
    SettingsSlider {
        id: slider
        objectName: "valueSlider-" + row.key
        x: 10
        anchors.top: caption.bottom
        width: parent.width - 20
        label: row.title
        from: row.from
        to: row.to
        stepSize: 0.05
        value: row.value
        moveAction: function (v) { row.editor.setValue(row.key, Math.round(v * 100) / 100) }
    }
}
