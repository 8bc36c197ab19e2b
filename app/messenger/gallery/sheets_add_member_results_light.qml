import QtQuick
import "parts"

// The member picker with found users, light.
SheetScene {
    sheetName: "AddGroupMemberSheet"
    map: ({ theme: "Светлая" })
    properties: ({ chatId: "g1" })
    typed: "бор"
    answers: ({ searchUsers: { result: [
        { id: "u2", username: "boris", displayName: "Борис Петров", online: true, isContact: true },
        { id: "u3", username: "borislava", displayName: "Борислава Ким", online: false },
        { id: "u4", username: "bor_dev", displayName: "Боря Разработчик с очень длинным именем", online: false }
    ] } })
}
