import QtQuick
import Kestalunid

// Registration on a narrow window: photo row, first and last name, bio; a failed save.
RegistrationPage {
    width: 420
    height: 900
    appState: QtObject { property var profile: ({ email: "anna@example.ru" }) }
    firstName: "Анна"
    username: "anna_p"
    errorText: "Это имя пользователя уже занято."
}
