import QtQuick
import Kestalunid

// Finds a user and adds them to the group `chatId` itself; closes with true once the server
// has taken them in. A refusal (say, the user's role no longer allows it) is the server's
// message as a notice, and the sheet stays. Dismissed, it closes without a value.
BottomSheet {
    id: sheet
    objectName: "AddGroupMemberSheet"
    property string chatId
    // The group's chat record, when the opener has it; only its id is used.
    property var chat: null
    property QtObject appState: null
    // Program.operations unless a test hands in a stand-in.
    property QtObject operations: null
    readonly property alias controller: controller
    readonly property alias searchField: top.field
    readonly property Item initialFocusItem: top.field
    heightFraction: 0.82
    closeName: "Закрыть"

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
        kind: SearchController.Members
        chatId: sheet.chatId !== "" ? sheet.chatId : (sheet.chat && sheet.chat.id ? sheet.chat.id : "")
        operations: sheet.operations ? sheet.operations : Program.operations
        onPicked: function (added) { sheet.close(added) }
        onNotice: function (text) { Kilm.notice(sheet, text) }
    }

    Item {
        width: sheet.bodyWidth
        height: sheet.availableHeight

        SearchSheetTop {
            id: top
            width: parent.width
            title: "Добавить участника"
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

            EmptyState {
                objectName: "memberPrompt"
                visible: controller.view === "prompt"
                icon: "person-add"
                title: "Найдите пользователя"
                message: "Введите минимум два символа."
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
                    objectName: "addable_" + userId
                    width: ListView.view.width
                    rowIndex: index
                    showOnline: false
                    trailingIcon: "add"
                    trailingColor: Kilm.theme.accent
                    actionName: "добавить"
                    enabled: !controller.picking
                    tapAction: function () { controller.pick(userId) }
                }
            }
        }
    }
}
