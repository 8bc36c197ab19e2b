import QtQuick
import Kestalunid
import "parts"
import "parts/samples.js" as Samples

// Bot message with buttons, file, video, voice and video-note rows, an image still loading,
// an image without a picture and an unavailable one, light.
Item {
    width: 640
    height: 1160
    SceneLook { map: ({ theme: "Светлая" }) }
    BubbleBoard {
        anchors.fill: parent
        messages: Samples.media()
    }
}
