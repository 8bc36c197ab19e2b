import QtQuick
import Kestalunid

// Placeholder of profile registration until it is built.
PlaceholderPage {
    screenName: "RegistrationPage"
    title: "Заполните профиль"
}
