import QtQuick
import Kestalunid

// The incoming-call banner (a video call) and the active-call banner over the messenger,
// dark theme, in a wide and a narrow window.
Rectangle {
    width: 980
    height: 300
    color: Kilm.theme.background
    Row {
        spacing: 20
        Column {
            spacing: 10
            Item {
                width: 600
                height: 100
                IncomingCallBanner {
                    call: ({ id: "k1", kind: "video", title: "Мария Соколова", avatarUrl: "" })
                }
            }
            Item {
                width: 600
                height: 100
                IncomingCallBanner {
                    call: ({ id: "k1", kind: "audio", title: "Константин Константинопольский-Длиннофамильный", avatarUrl: "" })
                }
            }
        }
        Column {
            spacing: 10
            Item {
                width: 360
                height: 100
                ActiveCallBanner {
                    call: ({ id: "k2", kind: "audio", title: "Проект «Север»" })
                }
            }
            Item {
                width: 360
                height: 100
                IncomingCallBanner {
                    call: ({ id: "k3", kind: "audio", title: "Анна", avatarUrl: "" })
                }
            }
        }
    }
}
