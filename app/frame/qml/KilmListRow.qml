import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// A row of a grouped list: a leading icon, the title with an optional subtitle, and a
// chevron when it opens something. Pressed with a click, Enter or Space; a row without an
// action only shows its text.
AbstractButton {
    id: row
    property string iconName
    property string title
    property string subtitle
    property bool danger: false
    property bool chevron: false
    // A long subtitle (an explanation) wraps instead of being cut short.
    property bool wrapSubtitle: false
    property var tapAction: null
    readonly property bool active: enabled && typeof tapAction === "function"
    readonly property color tint: danger ? Kilm.danger : Kilm.theme.onSurface
    // The leading icon's colour (an action that stands out takes the accent).
    property color iconColor: danger ? Kilm.danger : Kilm.theme.listIcon

    implicitWidth: 320
    implicitHeight: Math.max(52, texts.implicitHeight + 26)
    text: title
    hoverEnabled: true
    focusPolicy: active ? Qt.StrongFocus : Qt.NoFocus
    Accessible.name: subtitle !== "" ? title + ", " + subtitle : title

    function tap() {
        if (active)
            tapAction()
    }
    onClicked: tap()
    Keys.onReturnPressed: tap()
    Keys.onEnterPressed: tap()

    background: Rectangle {
        color: row.active && (row.hovered || row.pressed) ? Kilm.theme.hover : "transparent"
        FocusRing { control: row; cornerRadius: 10; anchors.margins: 2 }
    }
    contentItem: Item {
        KilmIcon {
            id: leading
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            name: row.iconName
            size: 22
            color: row.iconColor
        }
        Column {
            id: texts
            anchors.left: leading.right
            anchors.leftMargin: 14
            anchors.right: trailing.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            Text {
                width: parent.width
                text: row.title
                // large text sizes: a long title takes a second line rather than being cut
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: Kilm.kilmText(15, { weight: Font.Medium }).font
                color: row.tint
            }
            Text {
                width: parent.width
                visible: row.subtitle !== ""
                text: row.subtitle
                wrapMode: row.wrapSubtitle ? Text.WordWrap : Text.NoWrap
                elide: row.wrapSubtitle ? Text.ElideNone : Text.ElideRight
                font: Kilm.kilmText(13).font
                color: Kilm.secondaryText
            }
        }
        KilmIcon {
            id: trailing
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            visible: row.chevron
            name: "chevron-right"
            size: 18
            color: Kilm.secondaryText
        }
    }
}
