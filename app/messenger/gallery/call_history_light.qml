import QtQuick
import Kestalunid

// The calls section with its history (light theme): outgoing and incoming calls of today and
// of earlier days; the call back button is off where the chat is not among the active chats.
// Beside it the empty section.
Rectangle {
    width: 840
    height: 460
    color: Kilm.theme.surface
    Binding { target: Kilm; property: "theme"; value: Kilm.kilmTheme(false, Kilm.defaultAccent) }
    readonly property string today: new Date().toISOString().slice(0, 10)
    Row {
        CallHistorySection {
            width: 420
            height: 460
            preview: ({
                userId: "u1",
                activeChatIds: ["c1", "c2"],
                calls: [
                    { id: "k5", chatId: "c1", initiatedBy: "u1", kind: "video", status: "ended", createdAt: today + "T09:05:00Z",
                      participants: [{ userId: "u1", state: "left", displayName: "Я", username: "me" },
                                     { userId: "u2", state: "left", displayName: "Мария Соколова", username: "maria" }] },
                    { id: "k4", chatId: "c2", chatType: "group", chatTitle: "Проект «Север»", initiatedBy: "u3", kind: "audio",
                      status: "missed", createdAt: "2025-02-27T18:40:00Z",
                      participants: [{ userId: "u1", state: "declined", displayName: "Я", username: "me" },
                                     { userId: "u3", state: "left", displayName: "Олег", username: "oleg" }] },
                    { id: "k3", chatId: "c9", initiatedBy: "u4", kind: "audio", status: "declined", createdAt: "2025-02-20T23:59:00Z",
                      participants: [{ userId: "u1", state: "declined", displayName: "Я", username: "me" },
                                     { userId: "u4", state: "left", displayName: "Архивный собеседник", username: "arch" }] }
                ]
            })
        }
        Rectangle { width: 1; height: 460; color: Kilm.theme.divider }
        CallHistorySection {
            width: 419
            height: 460
            preview: ({ userId: "u1", activeChatIds: [], calls: [] })
        }
    }
}
