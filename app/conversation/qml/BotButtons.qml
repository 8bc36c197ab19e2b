import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// A bot's inline keyboard under its message: one row per keyboard row, the buttons of a row
// sharing its width. A press calls `pressAction(row, column)`.
Column {
    id: keyboard
    // Rows of {text, callbackData, url}.
    property var rows: []
    property var pressAction: null
    property bool own: false
    readonly property color accent: Kilm.theme.accent

    spacing: 6
    Accessible.role: Accessible.Grouping
    Accessible.name: "Кнопки бота"

    Repeater {
        model: keyboard.rows || []
        delegate: Row {
            id: line
            required property var modelData
            required property int index
            readonly property int rowIndex: index
            readonly property int columns: modelData ? modelData.length : 0
            width: keyboard.width
            spacing: 6
            Repeater {
                model: line.modelData || []
                delegate: AbstractButton {
                    id: key
                    required property var modelData
                    required property int index
                    objectName: "botButton_" + line.rowIndex + "_" + index
                    width: (line.width - line.spacing * (line.columns - 1)) / Math.max(1, line.columns)
                    implicitHeight: Math.max(38, caption.implicitHeight + 14)
                    focusPolicy: Qt.StrongFocus
                    hoverEnabled: true
                    text: modelData.text || ""
                    Accessible.name: text
                    function press() {
                        if (typeof keyboard.pressAction === "function")
                            keyboard.pressAction(line.rowIndex, index)
                    }
                    onClicked: press()
                    Keys.onReturnPressed: press()
                    Keys.onEnterPressed: press()
                    background: Rectangle {
                        radius: 10
                        color: keyboard.own ? Qt.rgba(0, 0, 0, 0.13) : Kilm.alpha(keyboard.accent, 0.14)
                        border.width: 1
                        border.color: keyboard.own ? Qt.rgba(0, 0, 0, 0.12) : Kilm.alpha(keyboard.accent, 0.28)
                        opacity: key.pressed ? 0.7 : (key.hovered ? 0.88 : 1)
                        FocusRing { control: key; cornerRadius: 10 }
                    }
                    contentItem: Text {
                        id: caption
                        text: key.text
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        leftPadding: 8
                        rightPadding: 8
                        font: Kilm.kilmFont(13, Font.DemiBold)
                        color: keyboard.own ? "#09090B" : keyboard.accent
                    }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
            }
        }
    }
}
