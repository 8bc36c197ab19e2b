import QtQuick
import Kestalunid

// The light theme without a camera after a code the server no longer knows: the reason in
// the frame and the failure under it.
Item {
    width: 1280
    height: 720
    Binding { target: Kilm; property: "theme"; value: Kilm.kilmTheme(false, Kilm.defaultAccent) }

    QtObject {
        id: fakeOperations
        readonly property Component pending: Component {
            QtObject {
                signal succeeded(var result)
                signal failed(string message)
            }
        }
        function inspectQrLogin(owner, id, secret) {
            const p = pending.createObject(owner)
            Qt.callLater(function () { p.failed("QR-код устарел. Создайте новый.") })
            return p
        }
    }

    AuthorizeDevicePage {
        anchors.fill: parent
        operations: fakeOperations
        Component.onCompleted: scanner.detected(["kestalunid://device-login?id=qr_2f6c1d&secret=f1QmB7yN0cXr4aT9kLw2pZs8"])
    }
}
