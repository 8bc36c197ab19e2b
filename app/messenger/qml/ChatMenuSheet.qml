import QtQuick
import Kestalunid

// The menu of one chat as a floating card over a 66 % barrier: one row per entry
// ({key, label, icon}); a row closes the sheet with its key.
BottomSheet {
    id: menu
    objectName: "chatMenu"
    property string title
    property var rows: []
    floating: true
    maximumWidth: 420
    closeName: "Закрыть меню"

    Column {
        width: menu.bodyWidth
        Text {
            width: parent.width
            leftPadding: 8
            bottomPadding: 6
            text: menu.title
            elide: Text.ElideRight
            font: Kilm.kilmText(15, { weight: Font.DemiBold }).font
            color: Kilm.secondaryText
        }
        Repeater {
            model: menu.rows
            delegate: KilmListRow {
                required property var modelData
                objectName: "menu_" + modelData.key
                width: parent.width
                iconName: modelData.icon
                title: modelData.label
                tapAction: function () { menu.close(modelData.key) }
            }
        }
    }
}
