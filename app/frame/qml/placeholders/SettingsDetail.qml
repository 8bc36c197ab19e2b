import QtQuick
import Kestalunid

// Placeholder of a settings screen until the settings are built: the topic's title in the top
// bar and a word that the screen comes later. `kind` is one of account, notifications,
// privacy, appearance, chatAppearance, storage, devices, security.
Rectangle {
    id: page
    objectName: "SettingsDetail"
    readonly property bool prefersPanel: true
    property QtObject appState: Kilm.session
    property string kind: "account"
    readonly property var titles: ({
        account: "Аккаунт",
        notifications: "Уведомления",
        privacy: "Конфиденциальность",
        appearance: "Оформление",
        chatAppearance: "Оформление чата",
        storage: "Хранилище и данные",
        devices: "Устройства",
        security: "Безопасность"
    })
    readonly property string title: titles[kind] !== undefined ? titles[kind] : "Настройки"
    readonly property Item initialFocusItem: topBar.backButton

    color: Kilm.theme.background

    KilmTopBar {
        id: topBar
        width: parent.width
        z: 1
        title: page.title
        backAction: function () {
            const navigator = Kilm.findNavigator(page)
            if (navigator)
                navigator.close()
        }
    }

    PlaceholderPage {
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        screenName: "settingsPlaceholder"
        icon: "settings"
        title: page.title
    }
}
