import QtQuick
import Kestalunid
import "parts"
import "parts/samples.js" as Samples

// The delete choice of an own message: for me and for everyone, dark.
Item {
    id: scene
    width: 640
    height: 760
    SceneLook { map: ({ theme: "Тёмная" }) }
    BubbleBoard {
        anchors.fill: parent
        messages: Samples.texts().slice(0, 4)
    }
    Timer {
        interval: 50
        running: true
        onTriggered: Kilm.showSheet(scene, "qrc:/Kestalunid/DeleteChoice.qml", { own: true })
    }
}
