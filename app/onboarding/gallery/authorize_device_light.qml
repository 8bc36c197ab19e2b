import QtQuick
import Kestalunid

// Approving a device in the light theme on a computer without a camera, the confirmation open.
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
            Qt.callLater(function () { p.succeeded({ deviceName: "Kestalunid windows", platform: "windows" }) })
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
