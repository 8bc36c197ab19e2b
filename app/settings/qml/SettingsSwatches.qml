import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// Round colour buttons, 42 across and 14 apart, wrapping. A button is marked when exactly its
// colour is stored under the key (a 2-wide accent border and a white check); a tap stores it.
Flow {
    id: swatches
    property AppearanceEditor editor: null
    property string key
    property var colours: []
    spacing: 14

    function colourOf(argb) {
        return Qt.rgba(Math.floor(argb / 65536) % 256 / 255, Math.floor(argb / 256) % 256 / 255, argb % 256 / 255,
                       Math.floor(argb / 16777216) % 256 / 255)
    }

    Repeater {
        model: swatches.colours
        delegate: AbstractButton {
            id: swatch
            required property var modelData
            readonly property bool selected: swatches.editor !== null && swatches.editor.revision >= 0
                                             && swatches.editor.swatchSelected(swatches.key, modelData)
            readonly property string name: swatches.editor ? swatches.editor.swatchName(modelData) : ""
            objectName: "swatch-" + swatches.key + "-" + name
            width: 42
            height: 42
            hoverEnabled: true
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.RadioButton
            Accessible.checkable: true
            Accessible.checked: selected
            Accessible.name: name
            ToolTip.visible: hovered
            ToolTip.text: name
            ToolTip.delay: 500
            function choose() {
                if (swatches.editor)
                    swatches.editor.chooseSwatch(swatches.key, modelData)
            }
            onClicked: choose()
            Keys.onReturnPressed: choose()
            Keys.onEnterPressed: choose()
            background: Rectangle {
                radius: width / 2
                color: swatches.colourOf(swatch.modelData)
                border.width: swatch.selected ? 2 : 1
                border.color: swatch.selected ? Kilm.theme.accent : Kilm.alpha("#A1A1AA", 0.35)
                FocusRing { control: swatch; cornerRadius: width / 2 }
            }
            contentItem: Item {
                KilmIcon {
                    anchors.centerIn: parent
                    visible: swatch.selected
                    name: "check"
                    size: 20
                    color: "white"
                }
            }
        }
    }
}
