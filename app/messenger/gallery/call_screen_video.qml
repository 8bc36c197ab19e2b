import QtQuick
import Kestalunid

// The call screen of a video call: one peer (one column) and a group call with three peers
// (two columns), each with the mirrored local preview at the top right; the camera is off on
// the right.
Rectangle {
    width: 1000
    height: 600
    color: "#000000"
    Row {
        spacing: 8
        CallSessionPage {
            width: 496
            height: 600
            previewPeers: ["u2"]
            previewLocalStream: true
            call: ({ id: "k1", chatId: "c1", kind: "video", status: "active", initiatedBy: "u1", createdAt: "2025-03-01T12:00:00Z",
                     title: "Мария Соколова", avatarUrl: "", statusText: "03:27" })
        }
        CallSessionPage {
            width: 496
            height: 600
            previewPeers: ["u2", "u3", "u4"]
            previewLocalStream: true
            call: ({ id: "k2", chatId: "c2", kind: "video", status: "active", initiatedBy: "u1", createdAt: "2025-03-01T12:00:00Z",
                     title: "Проект «Север»", avatarUrl: "", cameraOff: true, statusText: "1:02:11" })
        }
    }
}
