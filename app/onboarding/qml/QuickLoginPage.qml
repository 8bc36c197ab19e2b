import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// Sign-in by QR code on the new device: shows the code of a fresh login session and asks the
// server every 2 s whether a signed-in device has approved it; once approved, the client
// signs in and the pages above the (new) home are removed.
Item {
    id: page
    objectName: "QuickLoginPage"
    // The client's operations; tests and the gallery hand in their own.
    property QtObject operations: Program.operations
    // The "/auth/qr/start" answer ({id, secret, qrValue}); null while none is known.
    property var loginSession: null
    property bool claimInFlight: false
    property string error: ""
    // Counts `start` runs: answers that belong to an older code are dropped.
    property int generation: 0
    readonly property alias polling: pollTimer.running
    readonly property alias pollInterval: pollTimer.interval
    // Plain JavaScript state that outlives the page: answers arriving later see it is gone.
    readonly property var life: ({ alive: true })

    Component.onCompleted: start()
    Component.onDestruction: life.alive = false

    readonly property var deviceDescription: ({ name: "Kestalunid windows", platform: "windows" })

    function start() {
        pollTimer.stop()
        loginSession = null
        error = ""
        const generation = ++page.generation
        const life = page.life
        const pending = operations.request(page, "POST", "/auth/qr/start", { device: deviceDescription })
        pending.succeeded.connect(function (answer) {
            if (!life.alive || generation !== page.generation)
                return
            if (!answer || typeof answer.qrValue !== "string" || answer.qrValue === ""
                    || typeof answer.id !== "string" || typeof answer.secret !== "string") {
                page.error = "Сервер не выдал QR-код. Попробуйте ещё раз."
                return
            }
            page.loginSession = answer
            pollTimer.start()
        })
        pending.failed.connect(function (message) {
            if (life.alive && generation === page.generation)
                page.error = message
        })
    }

    function claim() {
        if (!loginSession || claimInFlight)
            return
        claimInFlight = true
        const generation = page.generation
        const life = page.life
        const pending = operations.claimQrLogin(page, loginSession.id, loginSession.secret)
        pending.succeeded.connect(function (signedIn) {
            if (!life.alive)
                return
            page.claimInFlight = false
            if (signedIn !== true)
                return // not approved yet: the next tick asks again
            pollTimer.stop()
            const navigator = Kilm.findNavigator(page)
            if (navigator)
                navigator.popToFirst()
        })
        pending.failed.connect(function (message) {
            if (!life.alive)
                return
            page.claimInFlight = false
            if (generation !== page.generation)
                return // a failure of a code that has been replaced
            pollTimer.stop()
            page.error = message
        })
    }

    Timer {
        id: pollTimer
        interval: 2000
        repeat: true
        onTriggered: page.claim()
    }

    Rectangle {
        anchors.fill: parent
        color: Kilm.theme.background
    }

    DeviceLoginTopBar {
        id: topBar
        title: "Быстрый вход"
        onBack: {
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
                    visible: !page.loginSession
                    color: "#71717A"
                }
                QrCodeView {
                    id: code
                    objectName: "qrCode"
                    anchors.fill: parent
                    anchors.margins: 18
                    visible: page.loginSession !== null
                    value: page.loginSession ? page.loginSession.qrValue : ""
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
