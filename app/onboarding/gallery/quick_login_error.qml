import QtQuick
import Kestalunid

// The code has expired: its text in red and the button for a new code.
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
        function claimQrLogin(owner, id, secret) {
            const p = pending.createObject(owner)
            Qt.callLater(function () { p.failed("QR-код устарел. Создайте новый.") })
            return p
        }
    }

    QuickLoginPage {
        id: page
        anchors.fill: parent
        operations: fakeOperations
        Connections {
            target: page.flow
            function onChanged() {
                if (page.hasCode && !page.claimInFlight && page.error === "")
                    Qt.callLater(page.claim)
            }
        }
    }
}
