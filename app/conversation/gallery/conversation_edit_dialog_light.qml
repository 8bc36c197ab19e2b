import QtQuick
import Kestalunid
import "parts"
import "parts/samples.js" as Samples

// The edit dialog with a long text, light.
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
        onTriggered: Kilm.showSheet(scene, "qrc:/Kestalunid/EditMessageDialog.qml", { text: "Первая строка\nВторая строка\nТретья строка, довольно длинная, чтобы перенестись на следующую строку в поле редактирования\nЧетвёртая\nПятая\nШестая\nСедьмая" })
    }
}
