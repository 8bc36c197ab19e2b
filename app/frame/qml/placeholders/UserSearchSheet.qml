import QtQuick
import Kestalunid

// Stand-in until this sheet is built: says so and closes without a result.
BottomSheet {
    id: sheet
    objectName: "UserSearchSheet"
    property QtObject appState: null
    Column {
        width: sheet.bodyWidth
        spacing: 12
        Text {
            x: 8
            text: "Новый чат"
            font: Kilm.kilmText(20, { weight: Font.Bold }).font
            color: Kilm.theme.onSurface
        }
        Text {
            x: 8
            width: parent.width - 16
            wrapMode: Text.WordWrap
            text: "Поиск людей по имени пользователя появится в следующей версии программы."
            font: Kilm.kilmText(14).font
            color: Kilm.secondaryText
        }
        KilmButton {
            x: 8
            label: "Закрыть"
            outlined: true
            tapAction: function () { sheet.close(undefined) }
        }
    }
}
