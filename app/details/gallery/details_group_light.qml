import QtQuick
import Kestalunid

// A group's details seen by an administrator, light theme: no deleting of the group, and no
// menu on the owner's row or on the administrator's own row.
Item {
    width: 720
    height: 1100
    Binding { target: Kilm; property: "theme"; value: Kilm.kilmTheme(false, Kilm.defaultAccent) }
    ChatDetailsSheet {
        anchors.fill: parent
        chat: ({ id: "g1", type: "group", title: "Бег по утрам", role: "admin", memberCount: 4, description: "" })
        preview: ({
            selfId: "u2",
            members: [
                { id: "u1", username: "anna_p", displayName: "Анна Петрова", role: "owner" },
                { id: "u2", username: "boris", displayName: "Борис Смирнов", role: "admin", online: true },
                { id: "u3", username: "vika", displayName: "Виктория Кузнецова", role: "member" },
                { id: "u4", username: "dasha", displayName: "Дарья Ли", role: "member", online: true }
            ]
        })
    }
}
