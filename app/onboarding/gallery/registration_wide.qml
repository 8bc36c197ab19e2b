import QtQuick
import Kestalunid

// Registration on a wide window: the card without photo, last name and bio; no address.
RegistrationPage {
    width: 1280
    height: 800
    appState: QtObject { property var profile: ({}) }
}
