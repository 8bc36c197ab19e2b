import QtQuick
import Kestalunid
import "parts"
import "parts/samples.js" as Samples

// Text bubbles of both sides, dark: reply and forward marks, reactions, links, edited, and
// every delivery mark (sending, sent, read, failed).
Item {
    width: 640
    height: 900
    SceneLook { map: ({ theme: "Тёмная" }) }
    BubbleBoard {
        anchors.fill: parent
        messages: {
            const list = Samples.texts()
            list[0].dayLabel = "Вчера"
            list[3].dayLabel = "Сегодня"
            return list
        }
    }
}
