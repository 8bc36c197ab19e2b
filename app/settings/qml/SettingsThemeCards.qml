import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// The three theme cards side by side: a small screen in a light, dark or grey sample colour
// with a grey and an accent-coloured message bar, the name below. The current theme (the
// stored one, else "Тёмная") has a 2-wide accent border; a tap stores the card's name.
Row {
    id: cards
    property AppearanceEditor editor: null
    readonly property string current: editor && editor.revision >= 0 ? editor.theme() : "Тёмная"
    readonly property var themes: [
        { name: "Светлая", screen: "#F5F5F7", bar: "#D4D4D8" },
        { name: "Тёмная", screen: "#09090B", bar: "#3F3F46" },
        { name: "Системная", screen: "#52525B", bar: "#A1A1AA" }
    ]
    spacing: 12

    Repeater {
        model: cards.themes
        delegate: AbstractButton {
            id: card
            required property var modelData
            readonly property bool selected: modelData.name === cards.current
            objectName: "theme-" + modelData.name
            width: (cards.width - 2 * cards.spacing) / 3
            implicitHeight: mock.height + caption.implicitHeight + 18
            hoverEnabled: true
            focusPolicy: Qt.StrongFocus
            text: modelData.name
            Accessible.role: Accessible.RadioButton
            Accessible.checkable: true
            Accessible.checked: selected
            Accessible.name: modelData.name
            function choose() {
                if (cards.editor)
                    cards.editor.setValue("theme", modelData.name)
            }
            onClicked: choose()
            Keys.onReturnPressed: choose()
            Keys.onEnterPressed: choose()
            background: Rectangle {
                radius: 14
                color: card.hovered ? Kilm.theme.hover : "transparent"
                FocusRing { control: card; cornerRadius: 14 }
            }
            contentItem: Column {
                spacing: 8
                Rectangle {
                    id: mock
                    width: parent.width
                    height: 86
                    radius: 14
                    color: card.modelData.screen
                    border.width: card.selected ? 2 : 1
                    border.color: card.selected ? Kilm.theme.accent : Kilm.theme.divider
                    Rectangle {
                        x: 10
                        y: 16
                        width: parent.width * 0.55
                        height: 12
                        radius: 6
                        color: card.modelData.bar
                    }
                    Rectangle {
                        x: parent.width - width - 10
                        y: 40
                        width: parent.width * 0.45
                        height: 12
                        radius: 6
                        color: Kilm.theme.accent
                    }
                }
                Text {
                    id: caption
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: card.modelData.name
                    elide: Text.ElideRight
                    font: Kilm.kilmText(13, { weight: card.selected ? Font.DemiBold : Font.Normal }).font
                    color: card.selected ? Kilm.theme.onSurface : Kilm.secondaryText
                }
            }
        }
    }
}
