import QtQuick
import Kestalunid

// The top bar of the QR login screens: a back button and the title.
Rectangle {
    id: bar
    property string title
    signal back()
    readonly property var titleStyle: Kilm.kilmText(18, { weight: Font.DemiBold, color: Kilm.theme.topBarTitle })

    width: parent ? parent.width : 400
    height: 56
    color: Kilm.theme.topBar

    Item {
        id: backButton
        objectName: "backButton"
        x: 4
        width: 48
        height: 48
        anchors.verticalCenter: parent.verticalCenter
        Accessible.role: Accessible.Button
        Accessible.name: "Назад"
        Accessible.onPressAction: bar.back()
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: backMouse.containsMouse ? Kilm.theme.hover : "transparent"
        }
        KilmIcon {
            anchors.centerIn: parent
            name: "arrow-back"
            size: 22
            color: Kilm.theme.topBarTitle
        }
        MouseArea {
            id: backMouse
            anchors.fill: parent
            hoverEnabled: true
            onClicked: bar.back()
        }
    }

    Text {
        anchors.left: backButton.right
        anchors.leftMargin: 8
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: bar.title
        elide: Text.ElideRight
        font: bar.titleStyle.font
        color: bar.titleStyle.color
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
}
