import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// The administrator's permanent ban of a chat's peer: the reason (up to 1000 characters, three
// lines, with a counter) is required; "Заблокировать" closes with the trimmed reason, and does
// nothing while it is blank; "Отмена", Escape or a click outside close with nothing.
FloatingLayer {
    id: dialog
    objectName: "permanentBanDialog"
    property string peerName
    readonly property string reason: field.text.trim()

    barrierOpacity: 0.72
    closeName: "Закрыть"
    duration: 210
    fromScale: 0.94
    origin: Item.Center

    function confirm() {
        if (reason.length > 0)
            close(reason)
    }

    MouseArea { x: card.x; y: card.y; width: card.width; height: card.height }

    Rectangle {
        id: card
        objectName: "banCard"
        width: Math.min(400, dialog.width - 36)
        height: column.implicitHeight + 40
        x: (dialog.width - width) / 2
        y: (dialog.height - height) / 2
        radius: 20
        color: Kilm.theme.surface
        border.width: 1
        border.color: Kilm.theme.divider
        Accessible.role: Accessible.Dialog
        Accessible.name: "Заблокировать навсегда?"

        Column {
            id: column
            x: 20
            y: 20
            width: card.width - 40
            spacing: 10
            Text {
                width: parent.width
                text: "Заблокировать навсегда?"
                wrapMode: Text.Wrap
                font: Kilm.kilmText(19, { weight: Font.Bold }).font
                color: Kilm.theme.onSurface
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "banMessage"
                width: parent.width
                text: "Пользователь " + dialog.peerName + " потеряет доступ на всех устройствах. Действие можно отменить только администратором."
                wrapMode: Text.Wrap
                font: Kilm.kilmText(13).font
                color: Kilm.secondaryText
                lineHeight: 1.4
            }
            KilmField {
                id: field
                objectName: "banReason"
                width: parent.width
                label: "Причина блокировки"
                hint: "Укажите причину"
                lines: 3
                maximumLength: 1000
                Component.onCompleted: input.forceActiveFocus()
            }
            Text {
                objectName: "banCounter"
                anchors.right: parent.right
                text: field.text.length + " / 1000"
                font: Kilm.kilmText(11).font
                color: Kilm.hintText
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                DialogAction {
                    objectName: "banCancel"
                    text: "Отмена"
                    onTriggered: dialog.close(undefined)
                }
                AbstractButton {
                    id: ban
                    objectName: "banConfirm"
                    text: "Заблокировать"
                    implicitWidth: banLabel.implicitWidth + 28
                    implicitHeight: 40
                    focusPolicy: Qt.StrongFocus
                    hoverEnabled: true
                    Accessible.name: text
                    onClicked: dialog.confirm()
                    Keys.onReturnPressed: dialog.confirm()
                    Keys.onEnterPressed: dialog.confirm()
                    background: Rectangle {
                        radius: 10
                        color: Kilm.danger
                        opacity: dialog.reason.length > 0 ? (ban.pressed ? 0.8 : 1) : 0.45
                        FocusRing { control: ban; cornerRadius: 10 }
                    }
                    contentItem: Text {
                        id: banLabel
                        text: ban.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font: Kilm.kilmText(14, { weight: Font.DemiBold }).font
                        color: "#FFFFFF"
                    }
                }
            }
        }
    }
}
