import QtQuick
import Kestalunid

// Profile editing filled from the profile, without a picture.
EditProfile {
    width: 400
    height: 760
    appState: QtObject {
        property var profile: ({ displayName: "Анна Петрова", username: "anna_p", bio: "Люблю горы и кофе." })
    }
}
