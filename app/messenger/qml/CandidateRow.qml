import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// A user to choose for a new group: avatar, display name, "@" user name and a check box.
// Click, Enter or Space tick and untick it.
AbstractButton {
    id: row
    property string displayName
    property string username
    property string avatarUrl
    property bool chosen: false
    property var toggleAction: null
    // The row in its list, kept in view while the row has the keyboard.
    property int rowIndex: -1

    implicitHeight: 62
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    text: displayName
    Accessible.role: Accessible.CheckBox
    Accessible.name: displayName
    Accessible.checkable: true
    Accessible.checked: chosen
    function toggle() {
        if (typeof toggleAction === "function")
            toggleAction()
    }
    onClicked: toggle()
    Keys.onReturnPressed: toggle()
    Keys.onEnterPressed: toggle()
    onActiveFocusChanged: if (activeFocus && ListView.view) ListView.view.positionViewAtIndex(rowIndex, ListView.Contain)

    background: Rectangle {
        radius: 12
        color: row.hovered ? Kilm.theme.hover : "transparent"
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
        }
        Column {
            anchors.left: avatar.right
            anchors.leftMargin: 12
            anchors.right: box.left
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
        Rectangle {
            id: box
            objectName: "tick"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 22
            height: 22
            radius: 6
            color: row.chosen ? Kilm.theme.accent : "transparent"
            border.width: row.chosen ? 0 : 2
            border.color: Kilm.alpha(Kilm.theme.onSurface, 0.35)
            KilmIcon {
                anchors.centerIn: parent
                visible: row.chosen
                name: "check"
                size: 18
                color: Kilm.textOnAccent
            }
        }
    }
}
