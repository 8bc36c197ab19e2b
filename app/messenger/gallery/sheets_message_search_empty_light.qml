import QtQuick
import "parts"

// The message search that found nothing, light.
SheetScene {
    sheetName: "MessageSearchSheet"
    map: ({ theme: "Светлая" })
    properties: ({ chat: { id: "c1", type: "direct", title: "Борис Петров" } })
    typed: "самолёт"
    answers: ({ searchMessages: { result: [] } })
}
