import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// The reactions under a message: wrapped chips "emoji count", lighter for the user's own.
// A click, Enter or Space on a chip toggles the user's reaction (`toggleAction(emoji)`).
Flow {
    id: chips
    property var reactions: []
    property var toggleAction: null
    // Drawn on an own (accent) bubble: dark text.
    property bool own: false
    property color textColor: own ? "#09090B" : Kilm.theme.onSurface

    spacing: 4
    // The width of all chips on one line, for a bubble that sizes itself to its content.
    property real naturalWidth: 0
    function measure() {
        let total = 0
        for (let i = 0; i < repeater.count; ++i) {
            const chip = repeater.itemAt(i)
            if (chip)
                total += chip.implicitWidth + (i > 0 ? spacing : 0)
        }
        naturalWidth = total
    }
    Accessible.role: Accessible.Grouping
    Accessible.name: "Реакции"

    Repeater {
        id: repeater
        model: chips.reactions || []
        onItemAdded: chips.measure()
        onItemRemoved: chips.measure()
        delegate: AbstractButton {
            id: chip
            required property var modelData
            required property int index
            readonly property bool mine: modelData.mine === true
            objectName: "reaction_" + index
            implicitWidth: label.implicitWidth + 16
            implicitHeight: 26
            onImplicitWidthChanged: chips.measure()
            focusPolicy: Qt.StrongFocus
            hoverEnabled: true
            text: modelData.emoji
            Accessible.name: "Реакция " + modelData.emoji + ", " + modelData.count + (mine ? ", ваша" : "")
            function toggle() {
                if (typeof chips.toggleAction === "function")
                    chips.toggleAction(String(modelData.emoji))
            }
            onClicked: toggle()
            Keys.onReturnPressed: toggle()
            Keys.onEnterPressed: toggle()
            background: Rectangle {
                radius: 13
                color: chip.mine ? Qt.rgba(1, 1, 1, 0.35) : Qt.rgba(0, 0, 0, 0.10)
                opacity: chip.pressed ? 0.7 : 1
                FocusRing { control: chip; cornerRadius: 13 }
            }
            contentItem: Text {
                id: label
                text: chip.modelData.emoji + " " + chip.modelData.count
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font: Kilm.kilmFont(13, Font.Medium)
                color: chips.textColor
            }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
    }
}
