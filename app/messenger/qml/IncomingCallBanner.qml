import QtQuick
import Kestalunid

// The call that rings for this user, over everything at the top centre: who calls, which kind
// of call, "Принять" and "Отклонить". Accepting answers the call and opens its screen (from
// `owner`, the messenger: the banner itself goes once the call is answered).
Item {
    id: banner
    objectName: "incomingCallBanner"
    property QtObject appState: null
    property var call: ({})
    property QtObject operations: null
    property Item owner: banner
    readonly property bool video: call.kind === "video"
    readonly property Item initialFocusItem: accept

    anchors.fill: parent

    LiveCalls { id: calls; operations: banner.operations }

    function answer() {
        const context = banner.owner
        const state = banner.appState
        // The outcome may come after this banner has gone (answering ends the ringing).
        const operation = calls.ops.answerCall(context, banner.call.id)
        operation.succeeded.connect(calls.routeFrom(context, state))
        operation.failed.connect(calls.noticeFrom(context))
    }
    function decline() {
        calls.ops.declineCall(banner.owner, banner.call.id)
    }

    Rectangle {
        // raised: a soft shade below the card
        x: card.x
        y: card.y + 4
        width: card.width
        height: card.height
        radius: card.radius
        color: Qt.rgba(0, 0, 0, Kilm.theme.dark ? 0.45 : 0.16)
    }
    Rectangle {
        id: card
        objectName: "incomingCallCard"
        width: Math.min(520, banner.width - 24)
        height: 76
        x: (banner.width - width) / 2
        y: 12
        radius: 18
        color: Kilm.theme.surface
        border.width: 1
        border.color: Kilm.alpha(Kilm.theme.accent, 0.5)
        Accessible.role: Accessible.AlertMessage
        Accessible.name: (banner.video ? "Входящий видеозвонок: " : "Входящий аудиозвонок: ") + (banner.call.title || "")
        MouseArea { anchors.fill: parent } // taps on the card do not reach what lies below

        UserAvatar {
            id: avatar
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            name: banner.call.title || ""
            avatarUrl: banner.call.avatarUrl || null
            radiusSize: 24
        }
        Column {
            anchors.left: avatar.right
            anchors.leftMargin: 12
            anchors.right: buttons.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                objectName: "incomingCallTitle"
                width: parent.width
                text: banner.call.title || ""
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Kilm.kilmText(16, { weight: Font.DemiBold }).font
                color: Kilm.theme.onSurface
            }
            Text {
                objectName: "incomingCallKind"
                width: parent.width
                text: banner.video ? "Входящий видеозвонок" : "Входящий аудиозвонок"
                elide: Text.ElideRight
                font: Kilm.kilmText(13).font
                color: Kilm.secondaryText
            }
        }
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            CallButton {
                id: decline
                objectName: "declineCall"
                implicitWidth: 46
                implicitHeight: 46
                iconName: "call-end"
                label: "Отклонить"
                fill: "#E5484D"
                tapAction: function () { banner.decline() }
            }
            CallButton {
                id: accept
                objectName: "acceptCall"
                implicitWidth: 46
                implicitHeight: 46
                iconName: banner.video ? "video" : "phone"
                label: "Принять"
                fill: Kilm.online
                tapAction: function () { banner.answer() }
            }
        }
    }
}
