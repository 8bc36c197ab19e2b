import QtQuick
import "parts"

// The member picker before a search (and after one that found nobody), dark.
SheetScene {
    sheetName: "AddGroupMemberSheet"
    map: ({ theme: "Тёмная" })
    properties: ({ chatId: "g1" })
    typed: ""
    answers: ({})
}
