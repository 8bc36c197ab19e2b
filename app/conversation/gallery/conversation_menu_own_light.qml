import QtQuick
import Kestalunid
import "parts"
import "parts/samples.js" as Samples

// The menu of an own image message (no Изменить), light.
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
        onTriggered: Kilm.showSheet(scene, "qrc:/Kestalunid/MessageContextMenu.qml", { own: true, kind: "image" })
    }
}
