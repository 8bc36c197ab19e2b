import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// Changes the text of an own message: a field with the current text (2 to 6 lines) and the
// buttons "Отмена" and "Сохранить". Closes with the typed text on "Сохранить" or Ctrl+Enter,
// with nothing on "Отмена", Escape or a click outside.
FloatingLayer {
    id: dialog
    objectName: "editMessageDialog"
    property string text

    barrierOpacity: 0.62
    closeName: "Закрыть редактирование"
    duration: 190
    fromScale: 0.96
    origin: Item.Center

    function save() { close(field.text) }

    MouseArea { x: card.x; y: card.y; width: card.width; height: card.height }

    FloatingMenuSurface {
        id: card
        objectName: "editCard"
        menuWidth: Math.min(430, dialog.width - 36)
        x: (dialog.width - width) / 2
        y: (dialog.height - height) / 2
        Accessible.role: Accessible.Dialog
        Accessible.name: "Изменить сообщение"

        Item {
            width: card.width
            height: body.implicitHeight + 20
            Column {
                id: body
                x: 18
                y: 12
                width: parent.width - 36
                spacing: 14
                Text {
                    text: "Изменить сообщение"
                    font: Kilm.kilmText(18, { weight: Font.Bold }).font
                    color: "#F3F3F7"
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                ScrollView {
                    id: scroller
                    width: parent.width
                    readonly property real lineHeight: Math.ceil(metrics.height)
                    height: Math.min(6, Math.max(2, field.lineCount)) * lineHeight + field.topPadding + field.bottomPadding
                    TextArea {
                        id: field
                        objectName: "editField"
                        text: dialog.text
                        placeholderText: "Текст сообщения"
                        placeholderTextColor: "#71717A"
                        wrapMode: TextEdit.Wrap
                        selectByMouse: true
                        focus: true
                        font: Kilm.kilmText(15).font
                        color: "#F3F3F7"
                        selectionColor: Kilm.alpha(Kilm.theme.accent, 0.45)
                        selectedTextColor: "#FFFFFF"
                        leftPadding: 14
                        rightPadding: 14
                        topPadding: 11
                        bottomPadding: 11
                        Accessible.name: "Текст сообщения"
                        Component.onCompleted: cursorPosition = length
                        Keys.onTabPressed: cancelButton.forceActiveFocus(Qt.TabFocusReason)
                        Keys.onBacktabPressed: saveButton.forceActiveFocus(Qt.BacktabFocusReason)
                        Keys.onPressed: function (event) {
                            if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                                    && (event.modifiers & Qt.ControlModifier)) {
                                dialog.save()
                                event.accepted = true
                            }
                        }
                        background: Rectangle {
                            radius: 12
                            color: Qt.rgba(1, 1, 1, 0.06)
                            border.width: 1
                            border.color: field.activeFocus ? Kilm.theme.accent : Qt.rgba(1, 1, 1, 0.10)
                        }
                        FontMetrics { id: metrics; font: field.font }
                    }
                }
                Row {
                    width: parent.width
                    spacing: 10
                    DialogButton {
                        id: cancelButton
                        objectName: "editCancel"
                        width: (parent.width - 10) / 2
                        label: "Отмена"
                        tapAction: function () { dialog.close(undefined) }
                    }
                    DialogButton {
                        id: saveButton
                        objectName: "editSave"
                        width: (parent.width - 10) / 2
                        label: "Сохранить"
                        filled: true
                        tapAction: dialog.save
                    }
                }
            }
        }
    }
}
