import QtQuick
import Kestalunid

// Placeholder of the sign-in screen until it is built.
PlaceholderPage {
    property bool registration: false
    screenName: "AuthPage"
    title: registration ? "Регистрация" : "Вход"
}
