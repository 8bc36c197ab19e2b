import QtQuick
import "parts"

// The member picker before a search (and after one that found nobody), light.
SheetScene {
    sheetName: "AddGroupMemberSheet"
    map: ({ theme: "Светлая" })
    properties: ({ chatId: "g1" })
    typed: ""
    answers: ({})
}
