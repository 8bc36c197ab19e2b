import QtQuick
import "parts"

// The message search that failed, dark.
SheetScene {
    sheetName: "MessageSearchSheet"
    map: ({ theme: "Тёмная" })
    properties: ({ chat: { id: "c1", type: "direct", title: "Борис Петров" } })
    typed: "фонтан"
    answers: ({ searchMessages: { error: "Нет соединения с сервером." } })
}
