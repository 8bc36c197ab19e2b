import QtQuick
import Kestalunid

// The signed-in user's profile as a 380-wide panel, dark theme, with a user name and a bio.
ProfilePage {
    width: 380
    height: 860
    appState: QtObject {
        property var profile: ({ displayName: "Анна Петрова", username: "anna_p", email: "anna@example.ru",
                                 bio: "Люблю горы и кофе. Пишу про дизайн интерфейсов." })
    }
}
