import QtQuick
import Kestalunid

// The signed-in user's profile as the home's content (dark theme).
ProfilePage {
    width: 1280
    height: 720
    closable: false
    appState: QtObject {
        property var profile: ({ displayName: "Анна Петрова", username: "anna_p", email: "anna@example.ru",
                                 bio: "Люблю горы и кофе." })
    }
}
