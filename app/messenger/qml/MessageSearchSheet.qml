import QtQuick
import Kestalunid

// Searches the messages of one chat as the user types (sealed ones by their opened text).
// A found message opens a dialog with its whole text to read and copy. Closes without a value.
BottomSheet {
    id: sheet
    objectName: "MessageSearchSheet"
    property QtObject appState: null
    property var chat: ({})
    // Program.operations unless a test hands in a stand-in.
    property QtObject operations: null
    readonly property alias controller: controller
    readonly property alias searchField: top.field
    readonly property Item initialFocusItem: top.field
    heightFraction: 0.88
    closeName: "Закрыть поиск"

    // Closing stops the search: nothing starts or lands after it.
    function dismiss() { close(undefined) }
    onClosingChanged: if (closing) controller.stop()
    // The field takes the keyboard once the sheet has opened.
    Component.onCompleted: Qt.callLater(function () {
        if (sheet && !sheet.closing)
            top.field.forceActiveFocus()
    })

    function showMessage(name, text) {
        Kilm.showKilmDialog(sheet, name, text, function () {
            return [{ text: "Закрыть", result: true, filled: true }]
        }, { selectable: true })
    }

    SearchController {
        id: controller
        kind: SearchController.Messages
        chatId: sheet.chat && sheet.chat.id ? sheet.chat.id : ""
        operations: sheet.operations ? sheet.operations : Program.operations
    }

    Item {
        width: sheet.bodyWidth
        height: sheet.availableHeight

        SearchSheetTop {
            id: top
            width: parent.width
            title: "Поиск · " + (sheet.chat && sheet.chat.title ? sheet.chat.title : "")
            hint: "Текст сообщения"
            searching: controller.searching
            changeAction: function (text) { controller.search(text) }
            closeAction: function () { sheet.dismiss() }
        }

        Item {
            id: content
            anchors.top: top.bottom
            anchors.topMargin: 4
            anchors.bottom: parent.bottom
            width: parent.width

            Text {
                objectName: "searchHint"
                visible: controller.view === "hint"
                x: 8
                y: 8
                text: "Введите минимум два символа"
                font: Kilm.kilmText(13).font
                color: Kilm.secondaryText
            }
            EmptyState {
                objectName: "searchError"
                visible: controller.view === "error"
                icon: "cloud-off"
                title: "Поиск недоступен"
                message: controller.errorText
            }
            EmptyState {
                objectName: "searchNothing"
                visible: controller.view === "empty"
                icon: "search-off"
                title: "Совпадений нет"
                message: "Попробуйте другой запрос."
            }
            ListView {
                id: list
                objectName: "searchResults"
                anchors.fill: parent
                visible: controller.view === "results"
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: controller.messages
                delegate: FoundMessageRow {
                    required property int index
                    required property string messageId
                    required senderName
                    required senderAvatarUrl
                    required messageText
                    required dateLabel
                    objectName: "found_" + messageId
                    width: ListView.view.width
                    rowIndex: index
                    tapAction: function () { sheet.showMessage(senderName, messageText) }
                }
            }
        }
    }
}
