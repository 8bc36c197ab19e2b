import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// Where to forward a message: the other chats with a tick each. "Переслать (n)" is enabled
// once a chat is ticked and closes the sheet with the ticked chat ids in the order in which
// they were ticked (nothing when dismissed).
BottomSheet {
    id: sheet
    objectName: "forwardSheet"
    // {chatId, title, avatarUrl} of every chat a message can go to, in list order.
    property var candidates: []
    property var ticked: []
    heightFraction: 0.72
    closeName: "Закрыть пересылку"

    function isTicked(chatId) { return ticked.indexOf(chatId) >= 0 }
    function toggle(chatId) {
        const next = ticked.slice()
        const at = next.indexOf(chatId)
        if (at >= 0)
            next.splice(at, 1)
        else
            next.push(chatId)
        ticked = next
    }

    Item {
        width: sheet.bodyWidth
        height: sheet.availableHeight

        Text {
            id: heading
            x: 8
            height: 44
            verticalAlignment: Text.AlignVCenter
            text: "Переслать сообщение"
            font: Kilm.kilmText(20, { weight: Font.Bold }).font
            color: Kilm.theme.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        ListView {
            id: list
            objectName: "forwardList"
            anchors.top: heading.bottom
            anchors.topMargin: 4
            anchors.bottom: send.top
            anchors.bottomMargin: 10
            width: parent.width
            clip: true
            model: sheet.candidates
            boundsBehavior: Flickable.StopAtBounds
            delegate: AbstractButton {
                id: row
                required property var modelData
                required property int index
                readonly property bool on: sheet.isTicked(modelData.chatId)
                objectName: "forward_" + modelData.chatId
                width: ListView.view.width
                implicitHeight: 62
                focusPolicy: Qt.StrongFocus
                hoverEnabled: true
                checkable: false
                text: modelData.title
                Accessible.role: Accessible.CheckBox
                Accessible.name: modelData.title
                Accessible.checkable: true
                Accessible.checked: on
                function toggle() { sheet.toggle(modelData.chatId) }
                onClicked: toggle()
                Keys.onReturnPressed: toggle()
                Keys.onEnterPressed: toggle()
                onActiveFocusChanged: if (activeFocus) ListView.view.positionViewAtIndex(index, ListView.Contain)
                background: Rectangle {
                    radius: 12
                    color: row.hovered ? Kilm.theme.hover : "transparent"
                    FocusRing { control: row; cornerRadius: 12; anchors.margins: 1 }
                }
                contentItem: Item {
                    Rectangle {
                        id: box
                        objectName: "tick"
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: 22
                        height: 22
                        radius: 6
                        color: row.on ? Kilm.theme.accent : "transparent"
                        border.width: row.on ? 0 : 2
                        border.color: Kilm.alpha(Kilm.theme.onSurface, 0.35)
                        KilmIcon {
                            anchors.centerIn: parent
                            visible: row.on
                            name: "check"
                            size: 18
                            color: Kilm.textOnAccent
                        }
                    }
                    UserAvatar {
                        id: avatar
                        anchors.left: box.right
                        anchors.leftMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        name: row.modelData.title
                        avatarUrl: row.modelData.avatarUrl || null
                        radiusSize: 23
                    }
                    Text {
                        anchors.left: avatar.right
                        anchors.leftMargin: 12
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.modelData.title
                        elide: Text.ElideRight
                        font: Kilm.kilmText(15, { weight: Font.DemiBold }).font
                        color: Kilm.theme.onSurface
                    }
                }
            }
        }

        KilmButton {
            id: send
            objectName: "forwardSend"
            anchors.bottom: parent.bottom
            width: parent.width
            label: "Переслать (" + sheet.ticked.length + ")"
            enabled: sheet.ticked.length > 0
            tapAction: sheet.ticked.length > 0 ? function () { sheet.close(sheet.ticked.slice()) } : null
        }
    }
}
