import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// The banner that drops in at the top of the window when a message arrives for a chat that
// is not open: the sender's avatar, the chat's title with the time at its end, and the first
// two lines of the message. The whole banner is one button (a tap, Enter or Space runs
// `tapAction`); dragging it upwards past `dismissDistance` (or flicking it up) emits
// `dismissed()`, and Escape does the same from the keyboard. Whoever shows the banner decides
// what a tap and a dismissal do and how long the banner stays.
AbstractButton {
    id: root
    objectName: "messageNotification"
    property string title
    property string body
    property string timeLabel: "сейчас"
    property var avatarUrl: null
    property string avatarName
    property var tapAction: null
    // How far up the banner has to be dragged before letting go dismisses it.
    property real dismissDistance: 36
    // A faster upward flick dismisses it from a shorter drag.
    property real dismissVelocity: 600
    readonly property real dragOffset: swipe.active ? Math.min(swipe.translation.y, 0) + Math.max(swipe.translation.y, 0) * 0.15 : rest
    property real rest: 0
    signal dismissed()

    readonly property var titleStyle: Kilm.kilmText(15, { weight: Font.DemiBold, color: "#F4F4F5" })
    readonly property var timeStyle: Kilm.kilmText(11, { color: "#A1A1AA" })
    readonly property var bodyStyle: Kilm.kilmText(13.5, { color: "#D4D4D8", height: 1.2 })

    implicitWidth: 420
    implicitHeight: Math.max(avatar.height, texts.implicitHeight) + topPadding + bottomPadding
    padding: 12
    leftPadding: 12
    rightPadding: 14
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    text: title
    Accessible.role: Accessible.Button
    Accessible.name: body !== "" ? title + ", " + body : title

    function tap() {
        if (typeof tapAction === "function")
            tapAction()
    }
    onClicked: tap()
    Keys.onReturnPressed: tap()
    Keys.onEnterPressed: tap()
    Keys.onEscapePressed: dismissed()

    // Follows the finger upwards (downwards only a little, as if held back); let go short of
    // the distance, it springs back into place.
    transform: Translate { y: root.dragOffset }
    opacity: 1 - Math.min(0.6, Math.max(0, -dragOffset) / (height + 1))

    NumberAnimation {
        id: springBack
        target: root
        property: "rest"
        to: 0
        duration: KilmPlatform.platformMotion ? 180 : 0
        easing.type: Easing.OutCubic
    }

    DragHandler {
        id: swipe
        target: null
        xAxis.enabled: false
        onActiveChanged: {
            if (active) {
                springBack.stop()
                return
            }
            const offset = Math.min(translation.y, 0)
            if (-offset >= root.dismissDistance || (offset < -8 && centroid.velocity.y < -root.dismissVelocity)) {
                root.rest = offset
                root.dismissed()
            } else {
                root.rest = Math.min(translation.y, 0) + Math.max(translation.y, 0) * 0.15
                springBack.start()
            }
        }
    }

    // A dark translucent panel: a true blur of what lies behind would need a shader effect
    // (drawn by neither the software renderer nor cheaply on every frame), so the panel is
    // dense enough to read on any background instead.
    background: Rectangle {
        radius: 18
        color: Qt.rgba(0.075, 0.075, 0.086, 0.94)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.1)
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Qt.rgba(1, 1, 1, 0.04)
            visible: root.hovered || root.pressed
        }
        FocusRing { control: root; cornerRadius: 18 }
    }

    contentItem: Item {
        implicitHeight: Math.max(avatar.height, texts.implicitHeight)

        UserAvatar {
            id: avatar
            objectName: "notificationAvatar"
            anchors.verticalCenter: parent.verticalCenter
            name: root.avatarName
            avatarUrl: root.avatarUrl
            radiusSize: 19
        }

        Column {
            id: texts
            anchors.left: avatar.right
            anchors.leftMargin: 11
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Item {
                width: parent.width
                height: Math.max(titleText.implicitHeight, timeText.implicitHeight)
                Text {
                    id: titleText
                    objectName: "notificationTitle"
                    anchors.left: parent.left
                    anchors.right: timeText.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.title
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    font: root.titleStyle.font
                    color: root.titleStyle.color
                }
                Text {
                    id: timeText
                    objectName: "notificationTime"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.timeLabel
                    textFormat: Text.PlainText
                    font: root.timeStyle.font
                    color: root.timeStyle.color
                }
            }
            Text {
                id: bodyText
                objectName: "notificationBody"
                width: parent.width
                visible: text !== ""
                text: root.body
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: root.bodyStyle.font
                color: root.bodyStyle.color
                lineHeight: root.bodyStyle.height
            }
        }
    }
}
