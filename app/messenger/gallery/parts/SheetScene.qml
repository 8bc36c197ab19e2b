import QtQuick
import Kestalunid

// A search sheet over an empty window in the given theme: opened, then `typed` goes into its
// search field (the wait before the search is cut to nothing so the answer is in the picture),
// and `prepare(sheet)` may set it up further.
Item {
    id: scene
    property string sheetName
    property var properties: ({})
    property var map: ({ theme: "Тёмная" })
    property string typed: ""
    property var answers: ({})
    property var prepare: null
    width: 560
    height: 760

    Appearance { id: values; map: scene.map }
    Binding { target: Kilm; property: "theme"; value: Kilm.kilmTheme(values.dark, values.accent) }
    Binding { target: Kilm; property: "appearance"; value: values }
    Rectangle { anchors.fill: parent; color: Kilm.theme.background }

    ScriptedOperations { id: ops; answers: scene.answers }

    Timer {
        interval: 30
        running: true
        onTriggered: {
            const props = Object.assign({ operations: ops }, scene.properties)
            Kilm.showSheet(scene, "qrc:/Kestalunid/" + scene.sheetName + ".qml", props)
            const sheet = scene.findSheet()
            if (!sheet)
                return
            if (sheet.controller)
                sheet.controller.delay = 0
            if (typeof scene.prepare === "function")
                scene.prepare(sheet)
            if (scene.typed !== "" && sheet.searchField)
                sheet.searchField.text = scene.typed
        }
    }
    function findSheet() {
        const layer = Kilm.topItemOf(scene)
        for (let i = layer.children.length - 1; i >= 0; --i)
            if (layer.children[i].objectName === scene.sheetName)
                return layer.children[i]
        return null
    }
}
