import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// Sign-in by QR code on the new device: shows the code of a fresh login session while the
// flow asks the server every 2 s whether a signed-in device has approved it; once approved,
// the client signs in and the pages above the (new) home are removed.
Item {
    id: page
    objectName: "QuickLoginPage"
    // The client's operations; tests and the gallery hand in their own.
    property QtObject operations: Program.operations
    // The flow behind the screen (a C++ controller); it lives and dies with the page.
    readonly property QrLoginFlow flow: QrLoginFlow {
        operations: page.operations
        onSignedIn: {
            const navigator = Kilm.findNavigator(page)
            if (navigator)
                navigator.popToFirst()
        }
    }
    readonly property string error: flow.error
    readonly property bool polling: flow.polling
    readonly property bool claimInFlight: flow.claimInFlight
    readonly property int pollInterval: flow.pollInterval
    readonly property bool hasCode: flow.qrValue !== ""
    readonly property Item initialFocusItem: topBar.backButton

    function start() { flow.start() }
    function claim() { flow.claim() }

    Rectangle {
        anchors.fill: parent
        color: Kilm.theme.background
    }

    KilmTopBar {
        id: topBar
        width: parent.width
        title: "Быстрый вход"
        backAction: function () {
            const navigator = Kilm.findNavigator(page)
            if (navigator)
                navigator.close()
        }
    }

    Flickable {
        id: scroller
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: Math.max(height, column.height + 48)
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: Math.min(430, scroller.width - 48)
            x: (scroller.width - width) / 2
            y: Math.max(24, (scroller.height - height) / 2)
            spacing: 0

            readonly property var titleStyle: Kilm.kilmText(24, { weight: Font.Bold, color: Kilm.theme.onSurface })
            readonly property var bodyStyle: Kilm.kilmText(14, { color: Kilm.secondaryText, height: 1.5 })

            KilmIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "qr-code"
                size: 44
                color: Kilm.theme.accent
            }
            Item { width: 1; height: 16 }
            Text {
                width: parent.width
                text: "Вход по QR-коду"
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font: column.titleStyle.font
                color: column.titleStyle.color
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Item { width: 1; height: 10 }
            Text {
                width: parent.width
                text: "На уже авторизованном телефоне откройте Настройки → Устройства → Авторизовать устройство и отсканируйте этот код."
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font: column.bodyStyle.font
                color: column.bodyStyle.color
                lineHeight: column.bodyStyle.height
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Item { width: 1; height: 24 }
            Rectangle {
                id: codeBox
                objectName: "qrBox"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 280
                height: 280
                radius: 24
                color: "white"
                KilmSpinner {
                    objectName: "qrBusy"
                    anchors.centerIn: parent
                    visible: !page.hasCode
                    color: "#71717A"
                }
                QrCodeView {
                    id: code
                    objectName: "qrCode"
                    anchors.fill: parent
                    anchors.margins: 18
                    visible: page.hasCode
                    value: page.flow.qrValue
                    Accessible.role: Accessible.Graphic
                    Accessible.name: "QR-код для входа"
                }
            }
            Item { width: 1; height: 20 }
            Text {
                objectName: "waitingLine"
                width: parent.width
                visible: page.error === ""
                text: "Ожидаем подтверждение на другом устройстве…"
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font: column.bodyStyle.font
                color: column.bodyStyle.color
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "errorLine"
                width: parent.width
                visible: page.error !== ""
                text: page.error
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font: column.bodyStyle.font
                color: Kilm.danger
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            Item { width: 1; height: page.error !== "" ? 16 : 0 }
            Rectangle {
                id: renewButton
                objectName: "renewButton"
                visible: page.error !== ""
                width: parent.width
                height: 50
                radius: 14
                color: Kilm.theme.accent
                opacity: renewMouse.pressed ? 0.85 : 1
                readonly property var style: Kilm.kilmText(15, { weight: Font.DemiBold, color: Kilm.textOnAccent })
                Accessible.role: Accessible.Button
                Accessible.name: "Создать новый QR-код"
                Accessible.onPressAction: page.start()
                Row {
                    anchors.centerIn: parent
                    spacing: 8
                    KilmIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "refresh"
                        size: 18
                        color: Kilm.textOnAccent
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Создать новый QR-код"
                        font: renewButton.style.font
                        color: renewButton.style.color
                    }
                }
                MouseArea {
                    id: renewMouse
                    anchors.fill: parent
                    onClicked: page.start()
                }
            }
        }
    }
}
