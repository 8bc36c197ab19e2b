import QtQuick
import Kestalunid

// The messenger from 850 wide, light.
KestalunidApp {
    width: 1100
    height: 700
    appState: QtObject {
        property bool signedIn: true
        property bool needsProfile: false
        property var appearance: ({ theme: "Светлая" })
        property var profile: ({ displayName: "Анна", username: "anna" })
        property string displayName: "Анна"
        property var messengerPreview: ({ chats: [
            { id: "c1", type: "direct", title: "Борис Петров", createdAt: "2026-12-15T08:00:00Z", updatedAt: "2026-12-15T08:00:00Z",
              unreadCount: 3, pinnedAt: "2026-12-14T08:00:00Z", favorite: true,
              peer: { id: "u2", username: "boris", displayName: "Борис Петров", online: true },
              lastMessage: { id: "m1", senderId: "u2", type: "text", text: "Созвонимся после обеда?", createdAt: "2026-12-15T11:05:00Z" } },
            { id: "c2", type: "group", title: "Команда дизайна", createdAt: "2026-12-15T08:00:00Z", updatedAt: "2026-12-15T08:00:00Z",
              unreadCount: 120, memberCount: 8,
              lastMessage: { id: "m2", senderId: "u2", type: "image", text: "", createdAt: "2026-12-15T10:40:00Z" } },
            { id: "c3", type: "direct", title: "Новости", createdAt: "2026-12-15T08:00:00Z", updatedAt: "2026-12-15T08:00:00Z",
              peer: { id: "u3", username: "news_bot", displayName: "Новости", isBot: true },
              lastMessage: { id: "m3", senderId: "u2", type: "text", text: "Главное за день: очень длинный заголовок, который не помещается в строку", createdAt: "2026-12-12T18:00:00Z" } },
            { id: "c4", type: "direct", title: "Клара", createdAt: "2026-12-15T08:00:00Z", updatedAt: "2026-12-15T08:00:00Z",
              peer: { id: "u4", username: "clara", displayName: "Клара" },
              lastMessage: { id: "m4", senderId: "u2", type: "image", text: "", createdAt: "2026-12-10T09:00:00Z", deleted: true } },
            { id: "c5", type: "direct", title: "Дмитрий", createdAt: "2026-12-15T08:00:00Z", updatedAt: "2026-12-15T08:00:00Z",
              peer: { id: "u5", username: "dima", displayName: "Дмитрий" } }
        ] })
    }
}
