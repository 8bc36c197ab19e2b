import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// One found user: avatar, display name, "@" user name and an icon at the right. Pressed with a
// click, Enter or Space; `busy` shows that its pick runs.
AbstractButton {
    id: row
    property string displayName
    property string username
    property string avatarUrl
    property bool online: false
    property bool showOnline: true
    property string trailingIcon: "add"
    property color trailingColor: Kilm.theme.accent
    property string actionName: ""
    property bool busy: false
    property var tapAction: null
    // The row in its list, kept in view while the row has the keyboard.
    property int rowIndex: -1

    implicitHeight: 64
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    text: displayName
    Accessible.role: Accessible.Button
    Accessible.name: actionName !== "" ? displayName + ", " + actionName : displayName
    function tap() {
        if (typeof tapAction === "function" && enabled)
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
            name: row.displayName
            avatarUrl: row.avatarUrl !== "" ? row.avatarUrl : null
            radiusSize: 23
            online: row.showOnline && row.online
        }
        Column {
            anchors.left: avatar.right
            anchors.leftMargin: 12
            anchors.right: trailing.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                text: row.displayName
                elide: Text.ElideRight
                font: Kilm.kilmText(15, { weight: Font.DemiBold }).font
                color: Kilm.theme.onSurface
            }
            Text {
                width: parent.width
                text: "@" + row.username
                elide: Text.ElideRight
                font: Kilm.kilmText(13).font
                color: Kilm.secondaryText
            }
        }
        Item {
            id: trailing
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            height: 24
            KilmIcon {
                objectName: "trailingIcon"
                anchors.centerIn: parent
                visible: !row.busy
                name: row.trailingIcon
                size: 22
                color: row.trailingColor
            }
            KilmSpinner {
                anchors.centerIn: parent
                visible: row.busy
                width: 18
                height: 18
                color: Kilm.theme.accent
            }
        }
    }
}
