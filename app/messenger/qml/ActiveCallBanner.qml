import QtQuick
import Kestalunid

// The call this user is in while its screen is closed, over everything at the top centre:
// "Идёт звонок · <title>", "Вернуться" (the whole card too) and a hang-up button. Returning
// answers the call again and opens its screen anew.
Item {
    id: banner
    objectName: "activeCallBanner"
    property QtObject appState: null
    property var call: ({})
    property QtObject operations: null
    property Item owner: banner

    anchors.fill: parent

    LiveCalls { id: calls; operations: banner.operations }

    function resume() {
        const context = banner.owner
        const state = banner.appState
        // The outcome may come after this banner has gone (answering ends the ringing).
        const operation = calls.ops.answerCall(context, banner.call.id)
        operation.succeeded.connect(calls.routeFrom(context, state))
        operation.failed.connect(calls.noticeFrom(context))
    }
    function hangUp() {
        calls.ops.endCall(banner.owner, banner.call.id)
    }

    Rectangle {
        x: card.x
        y: card.y + 4
        width: card.width
        height: card.height
        radius: card.radius
        color: Qt.rgba(0, 0, 0, Kilm.theme.dark ? 0.45 : 0.16)
    }
    Rectangle {
        id: card
        objectName: "activeCallCard"
        width: Math.min(430, banner.width - 24)
        height: 56
        x: (banner.width - width) / 2
        y: 12
        radius: 16
        color: Kilm.theme.surface
        border.width: 1
        border.color: Kilm.alpha(Kilm.online, 0.55)
        Accessible.role: Accessible.AlertMessage
        Accessible.name: "Идёт звонок · " + (banner.call.title || "")
        TapHandler { onTapped: banner.resume() }

        KilmIcon {
            id: phone
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            name: "phone"
            size: 20
            color: Kilm.online
        }
        Text {
            objectName: "activeCallText"
            anchors.left: phone.right
            anchors.leftMargin: 10
            anchors.right: resumeButton.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: "Идёт звонок · " + (banner.call.title || "")
            elide: Text.ElideRight
            maximumLineCount: 1
            font: Kilm.kilmText(14, { weight: Font.Medium }).font
            color: Kilm.theme.onSurface
        }
        KilmTextButton {
            id: resumeButton
            objectName: "resumeCall"
            anchors.right: hangUpButton.left
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            label: "Вернуться"
            color: Kilm.theme.accent
            tapAction: function () { banner.resume() }
        }
        KilmRoundButton {
            id: hangUpButton
            objectName: "hangUpCall"
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            diameter: 40
            iconSize: 20
            iconName: "call-end"
            iconColor: "#E5484D"
            label: "Завершить"
            onTriggered: banner.hangUp()
        }
    }
}
