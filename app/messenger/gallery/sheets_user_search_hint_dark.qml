import QtQuick
import "parts"

// The new-chat search before two characters, dark.
SheetScene {
    sheetName: "UserSearchSheet"
    map: ({ theme: "Тёмная" })
    properties: ({})
    typed: ""
    answers: ({})
}
