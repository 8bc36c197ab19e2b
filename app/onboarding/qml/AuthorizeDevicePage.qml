import QtQuick
import QtMultimedia
import Kestalunid

// Approving a new device on this signed-in one: the camera looks for the new device's QR
// code; a login code is inspected, confirmed in a dialog and approved.
Item {
    id: page
    objectName: "AuthorizeDevicePage"
    readonly property Item initialFocusItem: topBar.backButton
    // The client's operations; tests and the gallery hand in their own.
    property QtObject operations: Program.operations
    readonly property alias scanner: scanner
    readonly property alias approval: approval

    Component.onCompleted: {
        scanner.videoOutput = preview
        scanner.startCamera()
    }

    DeviceLoginScanner {
        id: scanner
        onPayloadAccepted: function (id, secret) {
            scanner.error = ""
            approval.authorize(id, secret)
        }
    }

    // The chain itself (inspect, confirm, approve) is C++; the page shows its questions and
    // its outcome.
    DeviceApproval {
        id: approval
        operations: page.operations
        onConfirmationNeeded: function (text) {
            Kilm.showKilmDialog(page, "Разрешить вход?", text, function () {
                return [{ text: "Отмена", result: false }, { text: "Разрешить", result: true, filled: true }]
            }, { icon: "devices" }).then(function (confirmed) { approval.confirm(confirmed === true) })
        }
        onDeclined: scanner.resume()
        onFailed: function (message) {
            scanner.error = message
            scanner.resume()
        }
        onApproved: {
            const navigator = Kilm.findNavigator(page)
            const below = navigator ? navigator : page.parent
            if (navigator)
                navigator.close()
            if (below)
                Kilm.notice(below, "Новое устройство авторизовано")
        }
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

    KilmTopBar {
        id: topBar
        width: parent.width
        title: "Авторизация устройства"
        backAction: function () {
            const navigator = Kilm.findNavigator(page)
            if (navigator)
                navigator.close()
        }
    }
}
