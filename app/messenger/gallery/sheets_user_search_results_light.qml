import QtQuick
import "parts"

// The new-chat search with a contact and two other users, light.
SheetScene {
    sheetName: "UserSearchSheet"
    map: ({ theme: "Светлая" })
    properties: ({})
    typed: "бор"
    answers: ({ searchUsers: { result: [
        { id: "u2", username: "boris", displayName: "Борис Петров", online: true, isContact: true },
        { id: "u3", username: "borislava", displayName: "Борислава Ким", online: false },
        { id: "u4", username: "bor_dev", displayName: "Боря Разработчик с очень длинным именем", online: false }
    ] } })
}
