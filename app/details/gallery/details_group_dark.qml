import QtQuick
import Kestalunid

// A group's details seen by its owner, dark theme: the band with the description, the actions
// an owner is offered, and the members with their roles and menus.
ChatDetailsSheet {
    width: 720
    height: 1180
    chat: ({ id: "g1", type: "group", title: "Команда дизайна", role: "owner", memberCount: 6,
             description: "Макеты, ревью и планы на спринт. Пятничные созвоны в 16:00." })
    preview: ({
        selfId: "u1",
        members: [
            { id: "u1", username: "anna_p", displayName: "Анна Петрова", role: "owner", online: true },
            { id: "u2", username: "boris", displayName: "Борис Смирнов", role: "admin" },
            { id: "u3", username: "vika", displayName: "Виктория Кузнецова", role: "member", online: true },
            { id: "u4", username: "grisha", displayName: "Григорий Александровский-Щербаков", role: "member" },
            { id: "u5", username: "helper_bot", displayName: "Помощник", role: "member", isBot: true },
            { id: "u6", username: "dasha", displayName: "Дарья Ли", role: "member" }
        ]
    })
}
