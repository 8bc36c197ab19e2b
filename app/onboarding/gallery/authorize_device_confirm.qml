import QtQuick
import Kestalunid

// A login code was scanned and inspected: the confirmation names the asking device.
Item {
    width: 1280
    height: 720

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
            Qt.callLater(function () { p.succeeded({ deviceName: "Kestalunid linux", platform: "linux" }) })
            return p
        }
        function approveQrLogin(owner, id, secret) { return pending.createObject(owner) }
    }

    AuthorizeDevicePage {
        anchors.fill: parent
        operations: fakeOperations
        Component.onCompleted: scanner.detected(["kestalunid://device-login?id=qr_2f6c1d&secret=f1QmB7yN0cXr4aT9kLw2pZs8"])
    }
}
