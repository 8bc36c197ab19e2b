import QtQuick
import "parts"

// The new group while it is being made: the button says so and does not react, dark.
SheetScene {
    sheetName: "GroupCreateSheet"
    map: ({ theme: "Тёмная" })
    properties: ({})
    typed: ""
    answers: ({ createGroup: { hold: true } })
    prepare: function (sheet) { sheet.nameField.text = "Книжный клуб"; sheet.flow.setChosen("u9", true); sheet.flow.create() }
}
