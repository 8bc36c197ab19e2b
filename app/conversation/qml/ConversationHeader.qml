import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// The top bar of an open chat: the back button (narrow layout), the chat's avatar, title, bot
// badge and status line (a button that opens the chat's details), and the actions: the
// administrator's permanent ban, the call, the message search and the chat's details.
Rectangle {
    id: header
    objectName: "conversationHeader"
    property string title
    property var avatarUrl: null
    property bool peerIsBot: false
    property bool peerOnline: false
    property string statusLine
    property bool statusAccent: false
    property bool canBan: false
    property bool canCall: true
    property var backAction: null
    property var detailsAction: null
    property var banAction: null
    property var callAction: null
    property var searchAction: null
    readonly property alias backButton: back
    readonly property alias titleButton: titleArea
    readonly property alias callButton: call

    implicitWidth: 480
    implicitHeight: 60
    color: Kilm.theme.topBar

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Kilm.theme.divider
    }

    KilmRoundButton {
        id: back
        objectName: "backButton"
        x: 4
        anchors.verticalCenter: parent.verticalCenter
        visible: typeof header.backAction === "function"
        iconName: "arrow-back"
        label: "Назад"
        tip: false
        iconColor: Kilm.theme.topBarTitle
        onTriggered: header.backAction()
    }

    AbstractButton {
        id: titleArea
        objectName: "conversationTitle"
        anchors.left: back.visible ? back.right : parent.left
        anchors.leftMargin: back.visible ? 2 : 12
        anchors.right: actions.left
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        height: 50
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        text: header.title
        Accessible.name: header.title + (header.statusLine !== "" ? ", " + header.statusLine : "")
        Accessible.description: "Информация о чате"
        function open() {
            if (typeof header.detailsAction === "function")
                header.detailsAction()
        }
        onClicked: open()
        Keys.onReturnPressed: open()
        Keys.onEnterPressed: open()
        background: Rectangle {
            radius: 12
            color: titleArea.hovered ? Kilm.theme.hover : "transparent"
            FocusRing { control: titleArea; cornerRadius: 12 }
        }
        contentItem: Item {
            UserAvatar {
                id: avatar
                objectName: "headerAvatar"
                x: 6
                anchors.verticalCenter: parent.verticalCenter
                name: header.title
                avatarUrl: header.avatarUrl
                radiusSize: 19
                online: header.peerOnline
            }
            Column {
                anchors.left: avatar.right
                anchors.leftMargin: 10
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1
                Row {
                    width: parent.width
                    spacing: 6
                    Text {
                        objectName: "headerTitle"
                        width: Math.min(implicitWidth, parent.width - (badge.visible ? badge.width + 6 : 0))
                        text: header.title
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font: Kilm.kilmText(16, { weight: Font.DemiBold }).font
                        color: Kilm.theme.topBarTitle
                    }
                    BotBadge {
                        id: badge
                        objectName: "headerBotBadge"
                        visible: header.peerIsBot
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                Text {
                    objectName: "statusLine"
                    width: parent.width
                    text: header.statusLine
                    elide: Text.ElideRight
                    font: Kilm.kilmText(11).font
                    color: header.statusAccent ? Kilm.theme.accent : Kilm.secondaryText
                }
            }
        }
    }

    Row {
        id: actions
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0
        KilmRoundButton {
            objectName: "banButton"
            visible: header.canBan
            diameter: 42
            iconName: "gavel"
            iconColor: Kilm.danger
            label: "Перманентный бан"
            onTriggered: if (typeof header.banAction === "function") header.banAction()
        }
        KilmRoundButton {
            id: call
            objectName: "callButton"
            visible: header.canCall
            diameter: 42
            iconName: "phone"
            label: "Позвонить"
            onTriggered: if (typeof header.callAction === "function") header.callAction()
        }
        KilmRoundButton {
            objectName: "searchButton"
            diameter: 42
            iconName: "search"
            label: "Поиск по сообщениям"
            onTriggered: if (typeof header.searchAction === "function") header.searchAction()
        }
        KilmRoundButton {
            objectName: "infoButton"
            diameter: 42
            iconName: "info"
            label: "Информация"
            onTriggered: if (typeof header.detailsAction === "function") header.detailsAction()
        }
    }
}
