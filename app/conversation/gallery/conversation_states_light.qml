import QtQuick
import Kestalunid
import "parts"

// The states of the screen's parts, light: the empty chat, the first load, the typing dots,
// the jump button with new messages, the composer answering a message and the settings'
// sample bubbles.
Rectangle {
    width: 900
    height: 620
    color: Kilm.theme.background
    SceneLook { map: ({ theme: "Светлая", timestamps: true }) }
    Row {
        spacing: 12
        Item {
            width: 300
            height: 620
            ChatWallpaper { anchors.fill: parent }
            EmptyState {
                icon: "wave"
                title: "Начните разговор"
                message: "Сообщения появятся здесь и синхронизируются на ваших устройствах."
            }
        }
        Item {
            width: 300
            height: 620
            ChatWallpaper { anchors.fill: parent }
            KilmSpinner { anchors.centerIn: parent; width: 32; height: 32; color: Kilm.theme.accent }
            MessageDateDivider { y: 12; width: parent.width; label: "5 марта 2024" }
            TypingDots { x: 16; y: 560 }
            JumpToNewestButton { x: 240; y: 480; count: 3 }
            JumpToNewestButton { x: 180; y: 480 }
        }
        Column {
            width: 276
            spacing: 10
            topPadding: 12
            Composer {
                width: parent.width
                replyTarget: ({ messageId: "m1", senderName: "Борис Петров", displayText: "Созвонимся после обеда, если получится?" })
                text: "Да, давай в три"
            }
            Composer { width: parent.width }
            Composer { width: parent.width; editingMessageId: "m2"; editingText: "Старый текст сообщения" }
            Bubble { text: "Привет! Как дела?"; outgoing: false }
            Bubble { text: "Отлично, спасибо! Готовлю релиз."; outgoing: true }
        }
    }
}
