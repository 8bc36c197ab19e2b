import QtQuick
import Kestalunid

// A code that is no login code was scanned: the message under the frame, scanning goes on.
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
        Component.onCompleted: scanner.detected(["https://example.ru/promo"])
    }
}
