import QtQuick
import QtMultimedia
import Kestalunid

// One participant's video, scaled to cover its cell (the local preview is mirrored). The
// picture comes from the call's media through `controller.attachVideo`.
Rectangle {
    id: cell
    property QtObject controller: null
    property string userId
    property bool mirrored: false
    color: "#17171C"
    clip: true

    VideoOutput {
        id: output
        anchors.fill: parent
        fillMode: VideoOutput.PreserveAspectCrop
        transform: Scale { origin.x: output.width / 2; xScale: cell.mirrored ? -1 : 1 }
    }
    Component.onCompleted: if (controller) controller.attachVideo(userId, output.videoSink)
    Component.onDestruction: if (controller) controller.attachVideo(userId, null)
}
