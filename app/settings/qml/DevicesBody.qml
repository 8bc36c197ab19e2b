import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// The devices topic: authorising a new device by its QR code, and the signed-in sessions with
// their device keys (this device's shown as the others', so two people can compare them).
// Ending a session asks first; ending this device's signs out.
Item {
    id: body
    objectName: "DevicesBody"
    property Item detail: null
    property QtObject operations: null
    readonly property alias sessions: sessions

    SessionListModel {
        id: sessions
        operations: body.operations
        onFailed: function (message) { Kilm.notice(body, message) }
        // the home follows the session state and shows sign-in
        onSignedOut: {
            const navigator = Kilm.findNavigator(body)
            if (navigator)
                navigator.popToFirst()
        }
    }

    function authorizeDevice() {
        Kilm.openPage(body, Qt.resolvedUrl("AuthorizeDevicePage.qml"),
                      { properties: body.operations ? { operations: body.operations } : {} })
    }

    function confirmEnd(sessionId) {
        Kilm.showKilmDialog(body, "Завершить сессию?", "", function (dialog) {
            return [{ text: "Отмена", result: false }, { text: "Завершить", result: true, danger: true }]
        }).then(function (result) {
            if (result === true)
                sessions.endSession(sessionId)
        })
    }

    KilmSpinner {
        objectName: "sessionsLoading"
        anchors.centerIn: parent
        width: 28
        height: 28
        visible: sessions.status === FetchedListModel.Loading
    }

    EmptyState {
        objectName: "sessionsFailed"
        anchors.centerIn: parent
        width: Math.min(parent.width, 420)
        visible: sessions.status === FetchedListModel.Failed
        icon: "cloud-off"
        title: "Не удалось загрузить устройства"
        message: sessions.errorText
        action: Component {
            KilmButton {
                objectName: "sessionsRetry"
                label: "Повторить"
                tapAction: function () { sessions.load() }
            }
        }
    }

    EmptyState {
        objectName: "sessionsEmpty"
        anchors.centerIn: parent
        width: Math.min(parent.width, 420)
        visible: sessions.status === FetchedListModel.Empty
        icon: "devices"
        title: "Нет доступных сессий"
        message: "Войдите в аккаунт, чтобы управлять своими устройствами."
    }

    PageBody {
        visible: sessions.status === FetchedListModel.Ready
        SectionLabel { text: "Подключить устройство" }
        Panel {
            KilmListRow {
                id: authorizeRow
                objectName: "authorizeDeviceRow"
                iconName: "qr-scanner"
                iconColor: Kilm.theme.accent
                title: "Авторизовать устройство"
                subtitle: "Отсканировать QR-код с экрана нового устройства"
                wrapSubtitle: true
                chevron: true
                tapAction: function () { body.authorizeDevice() }
            }
        }
        Item { width: 1; height: 8 }
        SectionLabel { text: "Активные сессии" }
        Rectangle {
            objectName: "sessionList"
            width: parent.width
            height: rows.height
            radius: 16
            color: Kilm.theme.surface
            border.width: 1
            border.color: Kilm.theme.divider
            Column {
                id: rows
                width: parent.width
                Repeater {
                    model: sessions
                    delegate: SessionRow {
                        width: rows.width
                        onEndRequested: body.confirmEnd(sessionId)
                        ending: sessions.busyId === sessionId
                    }
                }
            }
        }
    }
}
