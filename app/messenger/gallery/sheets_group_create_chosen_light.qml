import QtQuick
import "parts"

// The new group with a name, a chosen picture and two of the found users ticked, light.
SheetScene {
    sheetName: "GroupCreateSheet"
    map: ({ theme: "Светлая" })
    properties: ({})
    typed: "бор"
    answers: ({ searchUsers: { result: [
        { id: "u2", username: "boris", displayName: "Борис Петров", online: true, isContact: true },
        { id: "u3", username: "borislava", displayName: "Борислава Ким", online: false },
        { id: "u4", username: "bor_dev", displayName: "Боря Разработчик с очень длинным именем", online: false }
    ] } })
    prepare: function (sheet) { sheet.flow.finder.delay = 0; sheet.flow.choosePicture("file:///home/anna/Pictures/поход-на-байкал-2026.jpg", "поход-на-байкал-2026.jpg", 120000); sheet.flow.setChosen("u2", true); sheet.flow.setChosen("u3", true); sheet.nameField.text = "Поход на Байкал" }
}
