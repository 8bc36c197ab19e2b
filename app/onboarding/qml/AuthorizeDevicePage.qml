import QtQuick
import QtMultimedia
import Kestalunid

// Approving a new device on this signed-in one: the camera looks for the new device's QR
// code; a login code is inspected, confirmed in a dialog and approved.
Item {
    id: page
    objectName: "AuthorizeDevicePage"
    // The client's operations; tests and the gallery hand in their own.
    property QtObject operations: Program.operations
    readonly property alias scanner: scanner
    // Plain JavaScript state that outlives the page: answers arriving later see it is gone.
    readonly property var life: ({ alive: true })

    Component.onCompleted: {
        scanner.videoOutput = preview
        scanner.startCamera()
    }
    Component.onDestruction: life.alive = false

    DeviceLoginScanner {
        id: scanner
        onPayloadAccepted: function (id, secret) { page.authorize(id, secret) }
    }

    function confirmationText(answer) {
        const name = answer && answer.deviceName !== undefined && answer.deviceName !== null ? String(answer.deviceName) : ""
        const platform = answer && answer.platform !== undefined && answer.platform !== null ? String(answer.platform) : ""
        return "Устройство: " + name + "\nПлатформа: " + platform
               + "\n\nПодтверждайте только свой экран. QR-код нельзя отправлять другим людям."
    }

    // Runs once the scanner has accepted a login code (camera stopped, captures dropped).
    function authorize(id, secret) {
        scanner.error = ""
        const life = page.life
        const failed = function (message) {
            if (!life.alive)
                return
            scanner.error = message
            scanner.resume()
        }
        const inspecting = operations.request(page, "POST", "/auth/qr/inspect", { id: id, secret: secret })
        inspecting.failed.connect(failed)
        inspecting.succeeded.connect(function (answer) {
            if (!life.alive)
                return
            Kilm.showKilmDialog(page, "Разрешить вход?", confirmationText(answer), function () {
                return [{ text: "Отмена", result: false }, { text: "Разрешить", result: true, filled: true }]
            }, { icon: "devices" }).then(function (confirmed) {
                if (!life.alive)
                    return
                if (confirmed !== true) {
                    scanner.resume()
                    return
                }
                const approving = operations.request(page, "POST", "/auth/qr/approve", { id: id, secret: secret })
                approving.failed.connect(failed)
                approving.succeeded.connect(function () {
                    if (!life.alive)
                        return
                    const navigator = Kilm.findNavigator(page)
                    const below = navigator ? navigator : page.parent
                    if (navigator)
                        navigator.close()
                    if (below)
                        Kilm.notice(below, "Новое устройство авторизовано")
                })
            })
        })
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    VideoOutput {
        id: preview
        objectName: "cameraView"
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        fillMode: VideoOutput.PreserveAspectCrop
        visible: scanner.cameraAvailable
    }

    Item {
        id: body
        anchors.fill: preview

        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 0.32)
        }

        Rectangle {
            objectName: "scanFrame"
            anchors.centerIn: parent
            anchors.verticalCenterOffset: scanner.cameraAvailable ? 0 : -60
            width: 260
            height: 260
            radius: 24
            color: "transparent"
            border.width: 3
            border.color: scanner.cameraAvailable ? "white" : Qt.rgba(1, 1, 1, 0.25)

            Column {
                anchors.centerIn: parent
                width: parent.width - 40
                spacing: 12
                visible: !scanner.cameraAvailable
                KilmIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "camera-off"
                    size: 40
                    color: Kilm.secondaryText
                }
                Text {
                    objectName: "cameraProblem"
                    width: parent.width
                    text: scanner.cameraProblem
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font: Kilm.kilmText(14).font
                    color: Kilm.primaryText
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
            }
        }

        Column {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            anchors.bottomMargin: 42
            spacing: 8
            Text {
                width: parent.width
                text: "Поместите QR-код внутрь квадрата"
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font: Kilm.kilmText(15, { weight: Font.DemiBold }).font
                color: "white"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "scanError"
                width: parent.width
                visible: scanner.error !== ""
                text: scanner.error
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font: Kilm.kilmText(14).font
                color: Kilm.danger
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
        }
    }

    DeviceLoginTopBar {
        id: topBar
        title: "Авторизация устройства"
        onBack: {
            const navigator = Kilm.findNavigator(page)
            if (navigator)
                navigator.close()
        }
    }
}
