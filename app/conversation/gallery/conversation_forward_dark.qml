import QtQuick
import Kestalunid
import "parts"
import "parts/samples.js" as Samples

// The forward sheet with two chats ticked, dark.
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
        onTriggered: Kilm.showSheet(scene, "qrc:/Kestalunid/ForwardSheet.qml", { candidates: [{ chatId: "c2", title: "Команда дизайна" }, { chatId: "c3", title: "Клара" }, { chatId: "c4", title: "Дмитрий Соколов" }, { chatId: "c5", title: "Новости" }], ticked: ["c4", "c2"] })
    }
}
