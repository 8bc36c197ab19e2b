import QtQuick
import Kestalunid
import "parts"

// Header variants, light: narrow with back and an online peer, a group, a bot (no call, no
// ban), an administrator's view with the ban button and an offline peer, somebody typing.
Rectangle {
    width: 560
    height: 420
    color: Kilm.theme.background
    SceneLook { map: ({ theme: "Светлая" }) }
    Column {
        width: parent.width
        spacing: 16
        ConversationHeader { width: parent.width; title: "Борис Петров"; statusLine: "в сети"; statusAccent: true; peerOnline: true; backAction: function () {} }
        ConversationHeader { width: parent.width; title: "Команда дизайна"; statusLine: "5 участников" }
        ConversationHeader { width: parent.width; title: "Новости"; peerIsBot: true; statusLine: "официальный бот"; canCall: false }
        ConversationHeader { width: parent.width; title: "Очень длинное имя собеседника, которое не помещается"; statusLine: "был(а) 3 ч назад"; canBan: true }
        ConversationHeader { width: 360; title: "Клара"; statusLine: "печатает…"; statusAccent: true; canBan: true; backAction: function () {} }
    }
}
