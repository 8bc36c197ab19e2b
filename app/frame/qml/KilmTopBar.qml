import QtQuick
import Kestalunid

// The top bar of a page: a back button (when `backAction` is set), the title, and the
// page's own actions at the end (its children).
Rectangle {
    id: bar
    property string title
    property var backAction: null
    default property alias actions: actionRow.data
    readonly property alias backButton: back
    property var titleStyle: Kilm.kilmText(18, { weight: Font.DemiBold, color: Kilm.theme.topBarTitle })
    property color backIconColor: Kilm.theme.topBarTitle

    implicitWidth: 400
    implicitHeight: 56
    color: Kilm.theme.topBar

    KilmRoundButton {
        id: back
        objectName: "backButton"
        x: 4
        anchors.verticalCenter: parent.verticalCenter
        visible: typeof bar.backAction === "function"
        iconName: "arrow-back"
        label: "Назад"
        tip: false
        iconColor: bar.backIconColor
        onTriggered: bar.backAction()
    }

    Text {
        objectName: "title"
        anchors.left: back.visible ? back.right : parent.left
        anchors.leftMargin: back.visible ? 8 : 20
        anchors.right: actionRow.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: bar.title
        elide: Text.ElideRight
        font: bar.titleStyle.font
        color: bar.titleStyle.color
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Row {
        id: actionRow
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
    }
}
