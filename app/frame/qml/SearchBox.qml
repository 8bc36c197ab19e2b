import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// A dense one-line search input; every change of its text goes to `changeAction(text)`.
TextField {
    id: root
    property string hint: "Поиск"
    property var changeAction: null
    readonly property var style: Kilm.kilmText(14, { color: Kilm.theme.onSurface })

    width: parent ? parent.width : 280
    placeholderText: hint
    placeholderTextColor: Kilm.hintText
    font: style.font
    color: style.color
    leftPadding: 12 + 20 + 10
    rightPadding: 12
    topPadding: 10
    bottomPadding: 10
    selectByMouse: true
    Accessible.name: hint
    onTextChanged: if (typeof changeAction === "function") changeAction(text)

    background: Rectangle {
        radius: 12
        color: Kilm.theme.fieldFill
        border.width: 1
        border.color: root.activeFocus ? Kilm.theme.accent : Kilm.theme.fieldOutline
        KilmIcon {
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            name: "search"
            size: 20
            color: Kilm.hintText
        }
    }
}
