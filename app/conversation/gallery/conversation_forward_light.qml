import QtQuick
import Kestalunid
import "parts"
import "parts/samples.js" as Samples

// The forward sheet with nothing ticked (Переслать (0) disabled), light.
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
        onTriggered: Kilm.showSheet(scene, "qrc:/Kestalunid/ForwardSheet.qml", { candidates: [{ chatId: "c2", title: "Команда дизайна" }, { chatId: "c3", title: "Клара" }] })
    }
}
