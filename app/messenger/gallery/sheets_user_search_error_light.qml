import QtQuick
import "parts"

// The new-chat search that failed, light.
SheetScene {
    sheetName: "UserSearchSheet"
    map: ({ theme: "Светлая" })
    properties: ({})
    typed: "бор"
    answers: ({ searchUsers: { error: "Слишком много запросов. Попробуйте через минуту." } })
}
