import QtQuick
import "parts"

// The message search that failed, light.
SheetScene {
    sheetName: "MessageSearchSheet"
    map: ({ theme: "Светлая" })
    properties: ({ chat: { id: "c1", type: "direct", title: "Борис Петров" } })
    typed: "фонтан"
    answers: ({ searchMessages: { error: "Нет соединения с сервером." } })
}
