import QtQuick
import Kestalunid

// Stand-in for the chat's details until they are built: the chat's title and a note.
Item {
    id: page
    objectName: "ChatDetailsSheet"
    property QtObject appState: null
    property var chat: ({})
    property bool prefersPanel: true
    readonly property Item initialFocusItem: bar.backButton

    Rectangle { anchors.fill: parent; color: Kilm.theme.background }
    KilmTopBar {
        id: bar
        width: parent.width
        title: page.chat && page.chat.title ? page.chat.title : ""
        backAction: function () { Kilm.findNavigator(page).close() }
    }
    PlaceholderPage {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        title: "Информация о чате"
    }
}
