import QtQuick
import Kestalunid

// The new device asks the server for a login code: the box shows a busy ring.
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

            return p
        }
        function claimQrLogin(owner, id, secret) { return pending.createObject(owner) }
    }

    QuickLoginPage {
        anchors.fill: parent
        operations: fakeOperations
    }
}
