import QtQuick
import Kestalunid

// Finds a user by name or user name and opens the direct chat with them: closes with that
// chat, which the messenger then selects. The close button, Escape and the barrier close it
// without a value.
BottomSheet {
    id: sheet
    objectName: "UserSearchSheet"
    property QtObject appState: null
    // Program.operations unless a test hands in a stand-in.
    property QtObject operations: null
    readonly property alias controller: controller
    readonly property alias searchField: top.field
    readonly property Item initialFocusItem: top.field
    heightFraction: 0.88
    closeName: "Закрыть поиск"

    function dismiss() { close(undefined) }
    // Closing stops the search: nothing starts or lands after it.
    onClosingChanged: if (closing) controller.stop()
    // The field takes the keyboard once the sheet has opened.
    Component.onCompleted: Qt.callLater(function () {
        if (sheet && !sheet.closing)
            top.field.forceActiveFocus()
    })

    SearchController {
        id: controller
        kind: SearchController.Users
        appState: sheet.appState
        operations: sheet.operations ? sheet.operations : Program.operations
        onPicked: function (chat) { sheet.close(chat) }
        onNotice: function (text) { Kilm.notice(sheet, text) }
    }

    Item {
        width: sheet.bodyWidth
        height: sheet.availableHeight

        SearchSheetTop {
            id: top
            width: parent.width
            title: "Новый чат"
            hint: "Имя или @username"
            searching: controller.searching
            changeAction: function (text) { controller.search(text) }
            closeAction: function () { sheet.dismiss() }
        }

        Item {
            anchors.top: top.bottom
            anchors.topMargin: 4
            anchors.bottom: parent.bottom
            width: parent.width

            Text {
                objectName: "searchHint"
                visible: controller.view === "hint"
                x: 8
                y: 8
                text: "Введите имя или @username"
                font: Kilm.kilmText(13).font
                color: Kilm.secondaryText
            }
            EmptyState {
                objectName: "searchError"
                visible: controller.view === "error"
                icon: "cloud-off"
                title: "Не удалось выполнить поиск"
                message: controller.errorText
            }
            EmptyState {
                objectName: "searchNothing"
                visible: controller.view === "empty"
                icon: "search-off"
                title: "Никого не нашли"
                message: "Проверьте написание имени пользователя."
            }
            ListView {
                objectName: "searchResults"
                anchors.fill: parent
                visible: controller.view === "results"
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: controller.users
                delegate: FoundUserRow {
                    required property int index
                    required property string userId
                    required displayName
                    required username
                    required avatarUrl
                    required online
                    required property bool isContact
                    objectName: "user_" + userId
                    width: ListView.view.width
                    rowIndex: index
                    trailingIcon: isContact ? "person" : "person-add"
                    trailingColor: isContact ? Kilm.theme.accent : Kilm.secondaryText
                    actionName: "написать"
                    enabled: !controller.picking
                    tapAction: function () { controller.pick(userId) }
                }
            }
        }
    }
}
