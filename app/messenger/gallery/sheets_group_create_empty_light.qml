import QtQuick
import "parts"

// The new group without contacts: the empty state under the form, light.
SheetScene {
    sheetName: "GroupCreateSheet"
    map: ({ theme: "Светлая" })
    properties: ({})
    typed: ""
    answers: ({})
}
