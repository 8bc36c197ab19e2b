import QtQuick
import "parts"

// The message search with one character typed: the short-query line, light.
SheetScene {
    sheetName: "MessageSearchSheet"
    map: ({ theme: "Светлая" })
    properties: ({ chat: { id: "c1", type: "direct", title: "Борис Петров" } })
    typed: "ф"
    answers: ({})
}
