import QtQuick
import Kestalunid

// The full-window call screen: the remote videos (a video call with peers) or the caller's
// avatar, title and status line; the local preview at the top right; "Свернуть" at the top
// left; microphone, camera (video calls) and end buttons at the bottom. The engine behind it
// is `CallSessionController`. Closing the screen leaves the call running (the shell then shows
// the active-call banner); the end button or a call that ends elsewhere closes it.
FocusScope {
    id: page
    objectName: "callSessionPage"
    property QtObject appState: null
    // The call as the server sent it ({id, chatId, kind, status, participants, …}).
    property var call: ({})
    // Gallery scenes: peers and a local picture without a client state.
    property var previewPeers: []
    property bool previewLocalStream: false
    // Opened and closed by the call route (a fade and a slight growth).
    readonly property string pageRoute: "call"
    readonly property Item initialFocusItem: microphone
    readonly property alias controller: controller
    property bool dismissed: false

    CallSessionController {
        id: controller
        appState: page.appState
        call: page.call
        previewPeers: page.previewPeers
        previewLocalStream: page.previewLocalStream
        onDismissRequested: page.dismiss()
    }
    Component.onCompleted: controller.open()
    Component.onDestruction: controller.close()

    // Closes the screen once (the call may go on).
    function dismiss() {
        if (dismissed)
            return
        dismissed = true
        controller.close()
        const navigator = Kilm.findNavigator(page)
        if (navigator && navigator.currentPage === page)
            navigator.close()
    }

    readonly property bool showsGrid: controller.isVideo && controller.remoteUsers.length > 0
    readonly property bool showsPreview: controller.isVideo && controller.hasLocalStream
    // The local preview's corner (16 from the edges, 112 × 168) and the gap kept around it.
    readonly property real previewSideReach: 16 + 112 + 12
    readonly property real previewBottomReach: 16 + 168 + 12

    Rectangle {
        anchors.fill: parent
        color: "#0B0B0E"
    }

    // The remote videos: one column for one peer, two for more; cells 0.72 wide per high.
    // They never lie under the local preview: the grid keeps clear of its corner either beside
    // it (narrower on both sides, so it stays centred) or below it, whichever leaves the
    // larger cells.
    Item {
        id: grid
        objectName: "callVideoGrid"
        visible: page.showsGrid
        readonly property int count: controller.remoteUsers.length
        readonly property int columns: count > 1 ? 2 : 1
        readonly property int rows: Math.ceil(count / columns)
        readonly property real spacing: 12
        readonly property real topFree: 72
        readonly property real bottomFree: 110
        function cellHeightIn(w, h) {
            return Math.max(0, Math.min((h - (rows - 1) * spacing) / rows, ((w - (columns - 1) * spacing) / columns) / 0.72))
        }
        readonly property real besidePreview: cellHeightIn(page.width - 2 * page.previewSideReach, page.height - topFree - bottomFree)
        readonly property real belowPreview: cellHeightIn(page.width - 32, page.height - Math.max(topFree, page.previewBottomReach) - bottomFree)
        readonly property bool belowThePreview: page.showsPreview && belowPreview > besidePreview
        readonly property bool besideThePreview: page.showsPreview && !belowThePreview
        anchors.fill: parent
        anchors.topMargin: belowThePreview ? Math.max(topFree, page.previewBottomReach) : topFree
        anchors.bottomMargin: bottomFree
        anchors.leftMargin: besideThePreview ? page.previewSideReach : 16
        anchors.rightMargin: besideThePreview ? page.previewSideReach : 16
        readonly property real cellHeight: cellHeightIn(width, height)
        readonly property real cellWidth: cellHeight * 0.72
        Grid {
            anchors.centerIn: parent
            columns: grid.columns
            spacing: grid.spacing
            Repeater {
                model: page.showsGrid ? controller.remoteUsers : []
                delegate: CallVideoCell {
                    required property string modelData
                    objectName: "remoteVideo_" + modelData
                    width: grid.cellWidth
                    height: grid.cellHeight
                    radius: 18
                    controller: page.controller
                    userId: modelData
                }
            }
        }
    }

    // The audio body: avatar, title, status line.
    Column {
        id: audioBody
        objectName: "callAudioBody"
        visible: !page.showsGrid
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -40
        spacing: 14
        UserAvatar {
            anchors.horizontalCenter: parent.horizontalCenter
            name: controller.title
            avatarUrl: controller.avatarUrl
            radiusSize: 58
        }
        Text {
            objectName: "callTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, page.width - 48)
            horizontalAlignment: Text.AlignHCenter
            text: controller.title
            elide: Text.ElideRight
            font: Kilm.kilmText(26, { weight: Font.Bold }).font
            color: "#FFFFFF"
        }
        Text {
            objectName: "callStatus"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, page.width - 48)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: controller.statusLine
            font: Kilm.kilmText(15).font
            color: "#A1A1AA"
        }
    }
    // Over the video the status line stays readable at the top.
    Text {
        objectName: "callStatusOverVideo"
        visible: page.showsGrid
        anchors.horizontalCenter: parent.horizontalCenter
        y: 26
        text: controller.title + " · " + controller.statusLine
        width: Math.max(0, Math.min(implicitWidth, page.width - 2 * (page.showsPreview ? page.previewSideReach : 64)))
        elide: Text.ElideRight
        font: Kilm.kilmText(14, { weight: Font.Medium }).font
        color: "#E4E4E7"
    }

    // The local picture, mirrored, once there is one.
    CallVideoCell {
        objectName: "localPreview"
        visible: page.showsPreview
        width: 112
        height: 168
        radius: 16
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 16
        anchors.rightMargin: 16
        controller: page.controller
        userId: ""
        mirrored: true
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.12)
    }

    KilmRoundButton {
        id: minimise
        objectName: "callMinimise"
        x: 12
        y: 12
        iconName: "collapse"
        label: "Свернуть"
        iconColor: "#FFFFFF"
        hoverColor: Qt.rgba(1, 1, 1, 0.08)
        onTriggered: page.dismiss()
    }

    Row {
        objectName: "callButtons"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 32
        spacing: 16
        CallButton {
            id: microphone
            objectName: "callMicrophone"
            iconName: controller.muted ? "mic-off" : "mic"
            label: controller.muted ? "Включить микрофон" : "Выключить микрофон"
            tapAction: function () { controller.toggleMute() }
        }
        CallButton {
            objectName: "callCamera"
            visible: controller.isVideo
            iconName: controller.cameraOff ? "camera-off" : "camera"
            label: controller.cameraOff ? "Включить камеру" : "Выключить камеру"
            tapAction: function () { controller.toggleCamera() }
        }
        CallButton {
            objectName: "callEnd"
            iconName: "call-end"
            label: "Завершить"
            fill: "#E5484D"
            enabled: !controller.ending
            tapAction: function () { controller.end() }
        }
    }
}
