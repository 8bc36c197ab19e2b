import QtQuick
import Kestalunid

// Approving a device on a computer without a camera: the reason in the frame, the page usable.
Item {
    width: 1280
    height: 720

    QtObject {
        id: fakeOperations
        function inspectQrLogin(owner, id, secret) { return null }
    }

    AuthorizeDevicePage {
        anchors.fill: parent
        operations: fakeOperations
    }
}
