import QtQuick
import "parts"

// The new-chat search that found nobody, light.
SheetScene {
    sheetName: "UserSearchSheet"
    map: ({ theme: "Светлая" })
    properties: ({})
    typed: "zzz"
    answers: ({ searchUsers: { result: [] } })
}
