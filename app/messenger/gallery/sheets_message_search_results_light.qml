import QtQuick
import "parts"

// The message search with three found messages (two-line text, dates), light.
SheetScene {
    sheetName: "MessageSearchSheet"
    map: ({ theme: "Светлая" })
    properties: ({ chat: { id: "c1", type: "direct", title: "Борис Петров" } })
    typed: "фонтан"
    answers: ({ searchMessages: { result: [
        { id: "m1", chatId: "c1", senderId: "u2", text: "Встречаемся у фонтана в 19:00, не опаздывай", createdAt: "2026-12-14T16:05:00Z",
          sender: { id: "u2", username: "boris", displayName: "Борис Петров" } },
        { id: "m2", chatId: "c1", senderId: "u1", text: "Фонтан закрыли на ремонт, давай лучше у входа в парк. Я буду в синей куртке и с большим зонтом, так что ты меня точно заметишь издалека", createdAt: "2026-12-02T09:40:00Z",
          sender: { id: "u1", username: "anna", displayName: "Анна" } },
        { id: "m3", chatId: "c1", senderId: "u2", text: "фонтан", createdAt: "2026-11-28T21:10:00Z",
          sender: { id: "u2", username: "boris", displayName: "Борис Петров" } }
    ] } })
}
