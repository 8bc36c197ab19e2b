import QtQuick
import Kestalunid
import "parts"
import "parts/samples.js" as Samples

// The delete choice of somebody else's message: only for me, light.
Item {
    id: scene
    width: 640
    height: 760
    SceneLook { map: ({ theme: "Светлая" }) }
    BubbleBoard {
        anchors.fill: parent
        messages: Samples.texts().slice(0, 4)
    }
    Timer {
        interval: 50
        running: true
        onTriggered: Kilm.showSheet(scene, "qrc:/Kestalunid/DeleteChoice.qml", { own: false })
    }
}
