import QtQuick
import Kestalunid

// The group edit dialog with a new picture chosen, light theme.
Item {
    width: 720
    height: 900
    Binding { target: Kilm; property: "theme"; value: Kilm.kilmTheme(false, Kilm.defaultAccent) }
    ChatDetailsSheet {
        anchors.fill: parent
        chat: ({ id: "g1", type: "group", title: "Бег по утрам", role: "owner", memberCount: 2, description: "По субботам в парке" })
        preview: ({ selfId: "u1", members: [
            { id: "u1", username: "anna_p", displayName: "Анна Петрова", role: "owner" },
            { id: "u2", username: "boris", displayName: "Борис Смирнов", role: "member" } ] })
    }
    EditGroupDialog {
        title: "Бег по утрам"
        description: "По субботам в парке"
        pictureName: "парк-утром.jpg"
        Component.onCompleted: open()
    }
}
