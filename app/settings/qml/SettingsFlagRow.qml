import QtQuick
import Kestalunid

// A stored switch of the settings: shows the truth value under the key (true when nothing is
// stored) and stores the flipped one.
SettingsSwitchRow {
    id: row
    property AppearanceEditor editor: null
    property string key
    objectName: "flag-" + key
    on: editor && editor.revision >= 0 ? editor.flag(key) : true
    toggleAction: function (next) {
        if (row.editor)
            row.editor.setValue(row.key, next)
    }
}
