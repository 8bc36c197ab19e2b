import QtQuick
import "parts"

// The new-chat search that found nobody, dark.
SheetScene {
    sheetName: "UserSearchSheet"
    map: ({ theme: "Тёмная" })
    properties: ({})
    typed: "zzz"
    answers: ({ searchUsers: { result: [] } })
}
