import QtQuick
import Kestalunid

// The top of a search sheet: the title with a close button, the search field that takes the
// keyboard when the sheet opens, and the thin bar while a search runs.
Column {
    id: top
    property string title
    property string hint
    property bool searching: false
    // Called with the field's text on every change.
    property var changeAction: null
    property var closeAction: null
    readonly property alias field: field

    spacing: 8

    Item {
        width: parent.width
        height: 44
        Text {
            objectName: "sheetTitle"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.right: close.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: top.title
            elide: Text.ElideRight
            font: Kilm.kilmText(20, { weight: Font.Bold }).font
            color: Kilm.theme.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        KilmRoundButton {
            id: close
            objectName: "sheetClose"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            diameter: 40
            iconName: "close"
            label: "Закрыть"
            onTriggered: if (typeof top.closeAction === "function") top.closeAction()
        }
    }
    SearchBox {
        id: field
        objectName: "sheetSearchField"
        width: parent.width
        hint: top.hint
        changeAction: top.changeAction
    }
    SearchProgressBar {
        objectName: "searchProgress"
        width: parent.width
        running: top.searching
    }
}
