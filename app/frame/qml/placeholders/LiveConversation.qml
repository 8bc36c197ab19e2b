import QtQuick
import Kestalunid

// Stand-in for the conversation until it is built: the chat's title and a note.
FocusScope {
    id: conversation
    objectName: "LiveConversation"
    property QtObject appState: null
    property var chat: ({})
    property var backAction: null
    readonly property Item initialFocusItem: bar.backButton

    Rectangle { anchors.fill: parent; color: Kilm.theme.background }
    KilmTopBar {
        id: bar
        width: parent.width
        title: conversation.chat.title || ""
        backAction: conversation.backAction
    }
    EmptyState {
        anchors.centerIn: parent
        width: parent.width - 48
        icon: "chat"
        title: conversation.chat.title || ""
        message: "Переписка откроется здесь в следующей версии программы."
    }
}
