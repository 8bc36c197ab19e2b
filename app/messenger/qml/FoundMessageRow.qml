import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// One found message: the sender's avatar and name, the text on up to two lines and the day
// it was written ("05.03") at the right.
AbstractButton {
    id: row
    property string senderName
    property string senderAvatarUrl
    property string messageText
    property string dateLabel
    property var tapAction: null
    // The row in its list, kept in view while the row has the keyboard.
    property int rowIndex: -1

    implicitHeight: Math.max(68, body.implicitHeight + 20)
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    text: messageText
    Accessible.role: Accessible.Button
    Accessible.name: senderName + ", " + dateLabel + ": " + messageText
    function tap() {
        if (typeof tapAction === "function")
            tapAction()
    }
    onClicked: tap()
    Keys.onReturnPressed: tap()
    Keys.onEnterPressed: tap()
    onActiveFocusChanged: if (activeFocus && ListView.view) ListView.view.positionViewAtIndex(rowIndex, ListView.Contain)

    background: Rectangle {
        radius: 12
        color: row.hovered || row.pressed ? Kilm.theme.hover : "transparent"
        FocusRing { control: row; cornerRadius: 12; anchors.margins: 1 }
    }
    contentItem: Item {
        UserAvatar {
            id: avatar
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            name: row.senderName
            avatarUrl: row.senderAvatarUrl !== "" ? row.senderAvatarUrl : null
            radiusSize: 23
        }
        Column {
            id: body
            anchors.left: avatar.right
            anchors.leftMargin: 12
            anchors.right: date.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                text: row.senderName
                elide: Text.ElideRight
                font: Kilm.kilmText(15, { weight: Font.DemiBold }).font
                color: Kilm.theme.onSurface
            }
            Text {
                objectName: "foundText"
                width: parent.width
                text: row.messageText
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                textFormat: Text.PlainText
                font: Kilm.kilmText(14).font
                color: Kilm.theme.onSurface
            }
        }
        Text {
            id: date
            objectName: "foundDate"
            anchors.right: parent.right
            anchors.rightMargin: 10
            y: 12
            text: row.dateLabel
            font: Kilm.kilmText(12).font
            color: Kilm.secondaryText
        }
    }
}
