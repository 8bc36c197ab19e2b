import QtQuick
import Kestalunid

// The call screen of an audio call that is connecting (light theme: the call screen stays dark), and the same call after
// the microphone was refused, muted.
Rectangle {
    width: 960
    height: 560
    color: "#000000"
    Binding { target: Kilm; property: "theme"; value: Kilm.kilmTheme(false, Kilm.defaultAccent) }
    Row {
        spacing: 8
        CallSessionPage {
            width: 476
            height: 560
            call: ({ id: "k1", chatId: "c1", kind: "audio", status: "active", initiatedBy: "u1", createdAt: "2025-03-01T12:00:00Z",
                     title: "Мария Соколова", avatarUrl: "" })
        }
        CallSessionPage {
            width: 476
            height: 560
            call: ({ id: "k2", chatId: "c1", kind: "audio", status: "ringing", initiatedBy: "u1", createdAt: "2025-03-01T12:00:00Z",
                     title: "Мария Соколова", avatarUrl: "", muted: true, statusText: "Разрешите Kestalunid доступ к микрофону." })
        }
    }
}
