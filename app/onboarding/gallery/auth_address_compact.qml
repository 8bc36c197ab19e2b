import QtQuick
import Kestalunid

// Registration mode, address step, on a narrow window: no card, buttons at the bottom.
AuthPage {
    width: 420
    height: 800
    registration: true
}
