import QtQuick
import Kestalunid

// A direct chat's details, dark theme: the person online, a pinned chat, the call actions,
// and reporting and blocking.
ChatDetailsSheet {
    width: 720
    height: 900
    chat: ({ id: "c1", type: "direct", title: "Борис Смирнов", pinnedAt: "2024-05-01T09:30:00Z",
             peer: { id: "u2", username: "boris", displayName: "Борис Смирнов", online: true } })
}
