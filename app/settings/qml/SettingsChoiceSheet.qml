import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// The choice of a settings value: the title and one row per option; the current one carries
// a check mark in the accent colour. A row closes the sheet with its option; dismissing it
// closes it without one.
BottomSheet {
    id: sheet
    objectName: "settingsChoiceSheet"
    property string title
    property var options: []
    property string current

    Column {
        width: sheet.bodyWidth
        spacing: 4
        Text {
            x: 8
            width: parent.width - 16
            text: sheet.title
            wrapMode: Text.WordWrap
            font: Kilm.kilmText(18, { weight: Font.DemiBold }).font
            color: Kilm.theme.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
            bottomPadding: 8
        }
        Repeater {
            model: sheet.options
            delegate: AbstractButton {
                id: option
                required property string modelData
                objectName: "choice-" + modelData
                width: parent.width
                implicitHeight: Math.max(48, label.implicitHeight + 24)
                text: modelData
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.RadioButton
                Accessible.checkable: true
                Accessible.checked: modelData === sheet.current
                Accessible.name: modelData
                onClicked: sheet.close(modelData)
                Keys.onReturnPressed: sheet.close(modelData)
                Keys.onEnterPressed: sheet.close(modelData)
                background: Rectangle {
                    radius: 12
                    color: option.hovered || option.pressed ? Kilm.theme.hover : "transparent"
                    FocusRing { control: option; cornerRadius: 12 }
                }
                contentItem: Item {
                    Text {
                        id: label
                        x: 12
                        anchors.right: mark.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: option.modelData
                        elide: Text.ElideRight
                        font: Kilm.kilmText(15).font
                        color: Kilm.theme.onSurface
                    }
                    KilmIcon {
                        id: mark
                        objectName: "choiceCheck"
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        visible: option.modelData === sheet.current
                        name: "check"
                        size: 20
                        color: Kilm.theme.accent
                    }
                }
            }
        }
    }
}
