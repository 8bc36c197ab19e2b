import QtQuick
import Kestalunid
import "parts"
import "parts/samples.js" as Samples

// The edit dialog with the current text, dark.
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
        onTriggered: Kilm.showSheet(scene, "qrc:/Kestalunid/EditMessageDialog.qml", { text: "Спасибо! Ссылка на прототип: https://example.org/proto" })
    }
}
