import QtQuick
import Kestalunid

// Stand-in until this sheet is built: says so and closes without a result.
BottomSheet {
    id: sheet
    objectName: "MessageSearchSheet"
    property QtObject appState: null
    property var chat: ({})
    Column {
        width: sheet.bodyWidth
        spacing: 12
        Text {
            x: 8
            text: "Поиск по сообщениям"
            font: Kilm.kilmText(20, { weight: Font.Bold }).font
            color: Kilm.theme.onSurface
        }
        Text {
            x: 8
            width: parent.width - 16
            wrapMode: Text.WordWrap
            text: "Поиск по сообщениям чата появится в следующей версии программы."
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
