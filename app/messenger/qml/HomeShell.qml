import QtQuick
import Kestalunid

// The home of a signed-in user with a complete profile: the messenger, and the one-time
// checks. A new shell is made for every sign-in, so each sign-in checks again.
FocusScope {
    id: home
    objectName: "HomeShell"
    property QtObject appState: Program.appState
    readonly property Item initialFocusItem: messenger.initialFocusItem

    LiveMessenger {
        id: messenger
        anchors.fill: parent
        focus: true
        appState: home.appState
        // Gallery scenes hand their chats in with the session fixture.
        preview: Kilm.session && Kilm.session.messengerPreview !== undefined ? Kilm.session.messengerPreview : null
    }

    // Once per sign-in: the administrator's greeting and the check for a newer version.
    HomeShellChecks {
        appState: Kilm.session
    }
}
