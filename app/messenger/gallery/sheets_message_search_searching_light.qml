import QtQuick
import "parts"

// The message search while its search runs: the bar over the empty list, light.
SheetScene {
    sheetName: "MessageSearchSheet"
    map: ({ theme: "Светлая" })
    properties: ({ chat: { id: "c1", type: "direct", title: "Борис Петров" } })
    typed: "фонтан"
    answers: ({ searchMessages: { hold: true } })
}
