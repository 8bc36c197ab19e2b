import QtQuick
import Kestalunid

// One settings topic: its title in the top bar and its controls below. `kind` is one of
// account, notifications, privacy, appearance, chatAppearance, storage, devices, security.
// The controls read the appearance map and write it through the client state, so every
// change shows at once across the program.
Rectangle {
    id: page
    objectName: "SettingsDetail"
    readonly property bool prefersPanel: true
    property QtObject appState: Kilm.session
    // The client's operations; tests and the gallery hand in a stand-in.
    property QtObject operations: null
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
    readonly property QtObject ops: operations ? operations : Program.operations
    readonly property alias editor: editor
    readonly property Item body: loader.item

    color: Kilm.theme.background

    AppearanceEditor {
        id: editor
        operations: page.ops
        values: Kilm.appearance
    }

    // Opens another settings topic above this one.
    function openKind(next) {
        Kilm.openPage(page, Qt.resolvedUrl("SettingsDetail.qml"),
                      { properties: { appState: page.appState, kind: next, operations: page.operations } })
    }

    function openPage(url, properties) {
        Kilm.openPage(page, Qt.resolvedUrl(url), { properties: properties || {} })
    }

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

    Loader {
        id: loader
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        sourceComponent: page.kind === "account" ? account
                         : page.kind === "notifications" ? notifications
                         : page.kind === "privacy" ? privacy
                         : page.kind === "appearance" || page.kind === "chatAppearance" ? appearance
                         : page.kind === "storage" ? storage
                         : page.kind === "devices" ? devices
                         : page.kind === "security" ? security : null
    }

    Component { id: account; SettingsAccountBody { detail: page } }
    Component { id: notifications; SettingsNotificationsBody { detail: page } }
    Component { id: privacy; SettingsPrivacyBody { detail: page } }
    Component { id: appearance; SettingsAppearanceBody { detail: page; chat: page.kind === "chatAppearance" } }
    Component { id: storage; SettingsStorageBody { detail: page } }
    Component { id: devices; DevicesBody { detail: page; operations: page.ops } }
    Component { id: security; SettingsSecurityBody { detail: page } }
}
