import QtQuick
import Kestalunid

// A settings choice: the title, the current option as the subtitle and a chevron; a tap
// shows the options in a sheet, and the picked one is stored under the key.
KilmListRow {
    id: row
    property AppearanceEditor editor: null
    property string key
    property var options: []
    property string fallback
    readonly property string current: editor && editor.revision >= 0 ? editor.choice(key, fallback) : fallback

    objectName: "choice-row-" + key
    subtitle: current
    chevron: true
    tapAction: function () {
        Kilm.showSheet(row, Qt.resolvedUrl("SettingsChoiceSheet.qml"),
                       { title: row.title, options: row.options, current: row.current }).then(function (picked) {
            if (typeof picked === "string" && row.editor)
                row.editor.setValue(row.key, picked)
        })
    }
}
