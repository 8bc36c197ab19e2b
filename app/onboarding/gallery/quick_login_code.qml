import QtQuick
import Kestalunid

// The login code is shown and the other device's approval is awaited.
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
        function startQrLogin(owner) {
            const p = pending.createObject(owner)
            Qt.callLater(function () {
                p.succeeded({ id: "qr_2f6c1d", secret: "f1QmB7yN0cXr4aT9kLw2pZs8",
                              qrValue: "kestalunid://device-login?id=qr_2f6c1d&secret=f1QmB7yN0cXr4aT9kLw2pZs8" })
            })
            return p
        }
        function claimQrLogin(owner, id, secret) { return pending.createObject(owner) }
    }

    QuickLoginPage {
        anchors.fill: parent
        operations: fakeOperations
    }
}
