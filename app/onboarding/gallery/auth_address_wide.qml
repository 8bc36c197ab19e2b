import QtQuick
import Kestalunid

// Sign-in, address step, on a wide window: the card.
AuthPage {
    width: 1280
    height: 720
    email: "anna@example.ru"
}
