import QtQuick
import "parts"

// The message search while its search runs: the bar over the empty list, dark.
SheetScene {
    sheetName: "MessageSearchSheet"
    map: ({ theme: "Тёмная" })
    properties: ({ chat: { id: "c1", type: "direct", title: "Борис Петров" } })
    typed: "фонтан"
    answers: ({ searchMessages: { hold: true } })
}
