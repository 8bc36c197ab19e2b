import QtQuick
import Kestalunid

// The code step with the resend countdown running and a refused code.
AuthPage {
    width: 1280
    height: 720
    email: "  anna@example.ru "
    sent: true
    countdown: 42
    code: "12345"
    errorText: "Неверный код."
}
