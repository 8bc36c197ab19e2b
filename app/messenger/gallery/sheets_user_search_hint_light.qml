import QtQuick
import "parts"

// The new-chat search before two characters, light.
SheetScene {
    sheetName: "UserSearchSheet"
    map: ({ theme: "Светлая" })
    properties: ({})
    typed: ""
    answers: ({})
}
