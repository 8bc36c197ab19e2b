import QtQuick
import Kestalunid

// The blocked users: nobody is blocked.
Item {
    width: 440
    height: 420
    LiveBlockedUsersPage {
        anchors.fill: parent
        operations: QtObject {}
        Component.onCompleted: users.showPreview([])
    }
}
