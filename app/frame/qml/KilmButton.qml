import QtQuick
import Kestalunid

// The full-width filled button in the accent colour. While busy it shows a small busy
// indicator instead of the label and ignores taps; without an action it is disabled.
Item {
    id: root
    property string label
    property var action: null
    property bool busy: false
    readonly property bool active: typeof action === "function" && !busy
    readonly property bool wide: Window.window ? Window.window.width >= 700 : false
    readonly property var style: Kilm.kilmText(15, { weight: Font.DemiBold, height: 1.25,
                                                     color: active ? Kilm.textOnAccent : Kilm.secondaryText })

    implicitWidth: 200
    implicitHeight: wide ? 48 : 50
    width: parent ? parent.width : implicitWidth
    height: implicitHeight

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: tap()
    activeFocusOnTab: true
    Keys.onReturnPressed: tap()
    Keys.onSpacePressed: tap()

    function tap() {
        if (active)
            action()
    }

    Rectangle {
        anchors.fill: parent
        radius: root.wide ? 12 : 14
        color: root.active ? Kilm.theme.accent : Kilm.alpha(Kilm.theme.accent, 0.2)
        opacity: mouse.pressed && root.active ? 0.85 : 1
    }

    Text {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        visible: !root.busy
        text: root.label
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font: root.style.font
        color: root.style.color
        lineHeight: root.style.height
    }

    KilmSpinner {
        objectName: "busyIndicator"
        anchors.centerIn: parent
        visible: root.busy
        width: 18
        height: 18
        color: Kilm.textOnAccent
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: root.active
        cursorShape: root.active ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.tap()
    }
}
