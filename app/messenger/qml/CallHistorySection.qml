import QtQuick
import Kestalunid

// The calls section: the call history (a C++ model), newest first, pulled down to load it
// again. Each row says who, which way, how it went and when; its button calls back in the
// same chat (only while that chat is among the active chats).
FocusScope {
    id: section
    objectName: "callHistorySection"
    property QtObject appState: null
    property QtObject operations: null
    // Gallery scenes without a client state: {calls: [...], userId, activeChatIds: [...]}.
    property var preview: null
    readonly property Item initialFocusItem: list
    Component.onCompleted: Qt.callLater(function () {
        if (preview)
            history.showPreview(preview.calls || [], preview.userId || "", preview.activeChatIds || [])
    })

    LiveCalls { id: calls; operations: section.operations }

    CallHistoryModel {
        id: history
        appState: section.preview ? null : section.appState
    }

    function refresh() {
        calls.ops.loadCalls(section)
    }
    function callBack(callId, video) {
        const chat = history.chatOf(callId)
        if (chat.id !== undefined)
            calls.startLiveCall(section, section.appState, chat, video)
    }

    ListView {
        id: list
        objectName: "callList"
        anchors.fill: parent
        clip: true
        model: history
        activeFocusOnTab: true
        keyNavigationEnabled: true
        currentIndex: -1
        boundsBehavior: Flickable.DragAndOvershootBounds
        Accessible.role: Accessible.List
        Accessible.name: "Звонки"
        property bool refreshArmed: false
        onVerticalOvershootChanged: if (verticalOvershoot < -70) refreshArmed = true
        onDraggingChanged: {
            if (!dragging && refreshArmed) {
                refreshArmed = false
                section.refresh()
            }
        }
        onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0
        Keys.onReturnPressed: if (currentItem && currentItem.canCallBack) section.callBack(currentItem.callId, currentItem.isVideo)
        Keys.onEnterPressed: if (currentItem && currentItem.canCallBack) section.callBack(currentItem.callId, currentItem.isVideo)

        // With no calls the list still scrolls, so pulling still loads them again.
        header: Item {
            width: list.width
            height: history.count === 0 ? list.height + 1 : 0
            visible: history.count === 0
            EmptyState {
                objectName: "noCalls"
                y: 120
                x: 24
                width: parent.width - 48
                icon: "phone"
                title: "Звонков пока нет"
                message: "Начните аудио- или видеозвонок из любого чата."
            }
        }

        delegate: Item {
            id: row
            required property int index
            required property string callId
            required property string title
            required property string avatarUrl
            required property string subtitle
            required property bool isVideo
            required property bool canCallBack
            objectName: "call_" + callId
            width: ListView.view.width
            height: 68
            Accessible.role: Accessible.ListItem
            Accessible.name: title + ", " + subtitle
            Rectangle {
                anchors.fill: parent
                anchors.leftMargin: 6
                anchors.rightMargin: 6
                anchors.topMargin: 2
                anchors.bottomMargin: 2
                radius: 12
                color: hover.hovered ? Kilm.theme.hover : "transparent"
                border.width: row.ListView.isCurrentItem && list.activeFocus ? 2 : 0
                border.color: Kilm.theme.accent
            }
            HoverHandler { id: hover }
            UserAvatar {
                id: avatar
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                name: row.title
                avatarUrl: row.avatarUrl
                radiusSize: 23
            }
            Column {
                anchors.left: avatar.right
                anchors.leftMargin: 12
                anchors.right: back.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    width: parent.width
                    text: row.title
                    elide: Text.ElideRight
                    font: Kilm.kilmText(15, { weight: Font.DemiBold }).font
                    color: Kilm.theme.onSurface
                }
                Text {
                    objectName: "callSubtitle"
                    width: parent.width
                    text: row.subtitle
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: Kilm.kilmText(12).font
                    color: Kilm.secondaryText
                }
            }
            KilmRoundButton {
                id: back
                objectName: "callBack_" + row.callId
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                diameter: 42
                iconSize: 21
                iconName: row.isVideo ? "video" : "phone"
                iconColor: Kilm.theme.accent
                label: row.isVideo ? "Видеозвонок" : "Позвонить"
                enabled: row.canCallBack
                onTriggered: section.callBack(row.callId, row.isVideo)
            }
            Rectangle {
                visible: row.index < history.count - 1
                anchors.bottom: parent.bottom
                anchors.left: avatar.right
                anchors.leftMargin: 12
                anchors.right: parent.right
                height: 1
                color: Kilm.theme.divider
            }
        }
    }
}
