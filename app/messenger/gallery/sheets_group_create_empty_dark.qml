import QtQuick
import "parts"

// The new group without contacts: the empty state under the form, dark.
SheetScene {
    sheetName: "GroupCreateSheet"
    map: ({ theme: "Тёмная" })
    properties: ({})
    typed: ""
    answers: ({})
}
