import QtQuick
import "parts"

// The new-chat search that failed, dark.
SheetScene {
    sheetName: "UserSearchSheet"
    map: ({ theme: "Тёмная" })
    properties: ({})
    typed: "бор"
    answers: ({ searchUsers: { error: "Слишком много запросов. Попробуйте через минуту." } })
}
