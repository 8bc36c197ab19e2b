import QtQuick
import Kestalunid

// The section switcher of both layouts: chats (0 and any unknown index), contacts, calls,
// settings.
FocusScope {
    id: body
    property QtObject appState: null
    property QtObject operations: null
    property int sectionIndex: 0
    property string selectedChatId
    property string chatQuery
    property var chatQueryAction: null
    property var selectAction: null
    property var searchAction: null
    property var groupAction: null
    property var preview: null
    readonly property Item section: loader.item
    readonly property Item initialFocusItem: section && section.initialFocusItem ? section.initialFocusItem : null

    Loader {
        id: loader
        anchors.fill: parent
        focus: true
        sourceComponent: body.sectionIndex === 1 ? contacts
                       : body.sectionIndex === 2 ? calls
                       : body.sectionIndex === 3 ? settings : chats
    }
    Component {
        id: chats
        ChatsSection {
            appState: body.appState
            operations: body.operations
            selectedChatId: body.selectedChatId
            searchText: body.chatQuery
            searchAction: body.chatQueryAction
            selectAction: body.selectAction
            newChatAction: body.searchAction
            preview: body.preview
        }
    }
    Component {
        id: contacts
        ContactsSection {
            preview: body.preview
            appState: body.appState
            operations: body.operations
            selectAction: body.selectAction
            newChatAction: body.searchAction
        }
    }
    Component {
        id: calls
        CallHistorySection { appState: body.appState }
    }
    Component {
        id: settings
        SettingsSection {}
    }
}
