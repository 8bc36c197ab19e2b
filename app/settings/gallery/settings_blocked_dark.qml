import QtQuick
import Kestalunid

// The blocked users, dark theme.
Item {
    width: 440
    height: 420
    Appearance { id: look; map: ({ theme: "Тёмная" }) }
    Binding { target: Kilm; property: "appearance"; value: look }
    Binding { target: Kilm; property: "theme"; value: Kilm.kilmTheme(look.dark, look.accent) }
    LiveBlockedUsersPage {
        id: page
        anchors.fill: parent
        operations: QtObject {}
        Component.onCompleted: users.showPreview([
            { id: "u1", displayName: "Борис Иванов", username: "boris" },
            { id: "u2", displayName: "Спам-бот", username: "spam_bot_2024" }
        ])
    }
}
