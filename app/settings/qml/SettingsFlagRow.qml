import QtQuick
import Kestalunid

// A stored switch of the settings: shows the truth value under the key (`fallback`, true unless
// told otherwise, when nothing is stored) and stores the flipped one.
SettingsSwitchRow {
    id: row
    property AppearanceEditor editor: null
    property string key
    property bool fallback: true
    objectName: "flag-" + key
    on: editor && editor.revision >= 0 ? editor.flag(key, fallback) : fallback
    toggleAction: function (next) {
        if (row.editor)
            row.editor.setValue(row.key, next)
    }
}
