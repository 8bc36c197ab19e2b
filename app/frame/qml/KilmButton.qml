import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// The filled button in the accent colour (or, `outlined`, a transparent one with a thin
// outline), optionally with an icon before the label. While busy it shows a small busy
// indicator instead of the label and ignores presses; without an action it is disabled.
// Pressed with a click, Enter or Space. Its own size fits the label (16 on each side); forms
// make it as wide as themselves (`width: parent.width`, anchors or Layout.fillWidth).
AbstractButton {
    id: root
    property string label
    property var tapAction: null
    property bool busy: false
    property bool outlined: false
    property string iconName: ""
    readonly property bool active: typeof tapAction === "function" && !busy && enabled
    readonly property bool wide: Window.window ? Window.window.width >= 700 : false
    readonly property color labelColor: outlined ? Kilm.theme.onSurface
                                                 : active || busy ? Kilm.textOnAccent : Kilm.secondaryText
    readonly property var style: Kilm.kilmText(15, { weight: Font.DemiBold, height: 1.25, color: labelColor })

    implicitWidth: Math.ceil(labelText.implicitWidth) + (iconName !== "" ? 30 : 0) + 32
    implicitHeight: wide ? 48 : 50
    text: label
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.name: label

    function tap() {
        if (active)
            tapAction()
    }
    onClicked: tap()
    Keys.onReturnPressed: tap()
    Keys.onEnterPressed: tap()

    background: Rectangle {
        radius: root.wide ? 12 : 14
        color: root.outlined ? (root.hovered && root.active ? Kilm.theme.hover : "transparent")
             : root.active ? Kilm.theme.accent
             // busy: the accent, darkened, so that the dark ring stays visible on it
             : root.busy ? Qt.darker(Kilm.theme.accent, 1.25) : Kilm.alpha(Kilm.theme.accent, 0.2)
        border.width: root.outlined ? 1 : 0
        border.color: Kilm.alpha(Kilm.theme.onSurface, 0.18)
        opacity: root.pressed && root.active ? 0.85 : (root.outlined && !root.active && !root.busy ? 0.5 : 1)
        FocusRing { control: root; cornerRadius: parent.radius }
    }

    contentItem: Item {
        Row {
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 32)
            spacing: 10
            visible: !root.busy
            KilmIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.iconName !== ""
                name: root.iconName
                size: 20
                color: root.labelColor
            }
            Text {
                id: labelText
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, root.width - 32 - (root.iconName !== "" ? 30 : 0))
                text: root.label
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                font: root.style.font
                color: root.style.color
                lineHeight: root.style.height
            }
        }
        KilmSpinner {
            objectName: "busyIndicator"
            anchors.centerIn: parent
            visible: root.busy
            width: 18
            height: 18
            color: root.outlined ? Kilm.theme.onSurface : Kilm.textOnAccent
        }
    }
    HoverHandler { cursorShape: root.active ? Qt.PointingHandCursor : Qt.ArrowCursor }
}
