import QtQuick
import "parts"

// The message search that found nothing, dark.
SheetScene {
    sheetName: "MessageSearchSheet"
    map: ({ theme: "Тёмная" })
    properties: ({ chat: { id: "c1", type: "direct", title: "Борис Петров" } })
    typed: "самолёт"
    answers: ({ searchMessages: { result: [] } })
}
