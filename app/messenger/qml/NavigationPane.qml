import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// The left pane of the wide layout: the title row (with "Создать группу" and "Новый чат" in
// the chats section), the section itself and a row of four section tabs.
FocusScope {
    id: pane
    objectName: "navigationPane"
    property QtObject appState: null
    property QtObject operations: null
    property int sectionIndex: 0
    property string selectedChatId
    property string chatQuery
    property var sectionAction: null
    property var chatQueryAction: null
    property var selectAction: null
    property var searchAction: null
    property var groupAction: null
    property var preview: null
    // The section titles, in tab order (the messenger owns them for both layouts).
    property var titles: []
    readonly property alias body: body
    readonly property Item initialFocusItem: body.initialFocusItem

    Rectangle {
        anchors.fill: parent
        color: Kilm.theme.surface
    }

    Item {
        id: titleRow
        width: parent.width
        height: 60
        KilmLogo {
            id: logo
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            size: 34
        }
        Text {
            objectName: "sectionTitle"
            anchors.left: logo.right
            anchors.leftMargin: 10
            anchors.right: actions.left
            anchors.verticalCenter: parent.verticalCenter
            text: pane.titles[pane.sectionIndex] || pane.titles[0] || ""
            elide: Text.ElideRight
            font: Kilm.kilmText(18, { weight: Font.Bold }).font
            color: Kilm.theme.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Row {
            id: actions
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            visible: pane.sectionIndex === 0
            KilmRoundButton {
                objectName: "createGroupButton"
                iconName: "group-add"
                iconSize: 21
                diameter: 40
                label: "Создать группу"
                onTriggered: if (typeof pane.groupAction === "function") pane.groupAction()
            }
            KilmRoundButton {
                objectName: "newChatButton"
                iconName: "edit"
                iconSize: 20
                diameter: 40
                label: "Новый чат"
                onTriggered: if (typeof pane.searchAction === "function") pane.searchAction()
            }
        }
    }

    SectionBody {
        id: body
        anchors.top: titleRow.bottom
        anchors.bottom: tabs.top
        width: parent.width
        focus: true
        appState: pane.appState
        operations: pane.operations
        sectionIndex: pane.sectionIndex
        selectedChatId: pane.selectedChatId
        chatQuery: pane.chatQuery
        chatQueryAction: pane.chatQueryAction
        selectAction: pane.selectAction
        searchAction: pane.searchAction
        groupAction: pane.groupAction
        preview: pane.preview
    }

    Rectangle {
        anchors.bottom: tabs.top
        width: parent.width
        height: 1
        color: Kilm.theme.dark ? Qt.rgba(1, 1, 1, 0.07) : Qt.rgba(0, 0, 0, 0.08)
    }
    Row {
        id: tabs
        objectName: "sectionTabs"
        anchors.bottom: parent.bottom
        width: parent.width
        height: 60
        Accessible.role: Accessible.PageTabList
        Repeater {
            model: [
                { icon: "chat", label: "Чаты" },
                { icon: "people", label: "Контакты" },
                { icon: "phone", label: "Звонки" },
                { icon: "settings", label: "Настройки" }
            ]
            delegate: AbstractButton {
                id: tab
                required property int index
                required property var modelData
                readonly property bool current: pane.sectionIndex === index
                objectName: "tab_" + index
                width: tabs.width / 4
                height: tabs.height
                focusPolicy: Qt.StrongFocus
                hoverEnabled: true
                text: modelData.label
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.label
                Accessible.selected: current
                onClicked: if (typeof pane.sectionAction === "function") pane.sectionAction(index)
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                Keys.onRightPressed: if (index < 3) tab.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                Keys.onLeftPressed: if (index > 0) tab.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                background: Rectangle {
                    color: tab.hovered ? Kilm.theme.hover : "transparent"
                    FocusRing { control: tab; cornerRadius: 10; anchors.margins: 4 }
                }
                contentItem: Column {
                    spacing: 3
                    topPadding: 9
                    KilmIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: tab.modelData.icon
                        size: 20
                        color: tab.current ? Kilm.theme.accent : "#A1A1AA"
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: tab.modelData.label
                        font: Kilm.kilmText(11, { weight: tab.current ? Font.DemiBold : Font.Normal }).font
                        color: tab.current ? Kilm.theme.accent : "#A1A1AA"
                    }
                }
            }
        }
    }
}
