import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// The settings section of the messenger: the user's card (opens the profile as a panel), the
// profile and the settings topics, and signing out after a confirmation.
FocusScope {
    id: section
    objectName: "SettingsSection"
    property QtObject appState: Kilm.session
    // The client's operations; tests hand in a stand-in.
    property QtObject operations: null
    property bool signingOut: false
    readonly property Item initialFocusItem: card

    readonly property var profile: appState && appState.profile ? appState.profile : ({})
    readonly property string displayName: appState && appState.displayName ? String(appState.displayName)
                                          : profile.displayName ? String(profile.displayName) : "Мой профиль"
    readonly property string username: profile.username ? String(profile.username) : ""
    readonly property var avatarUrl: profile.avatarUrl ? String(profile.avatarUrl) : null

    // The settings topics in the order they are listed, each with its title and icon.
    readonly property var kinds: [
        { kind: "account", title: "Аккаунт", icon: "account" },
        { kind: "notifications", title: "Уведомления", icon: "bell" },
        { kind: "privacy", title: "Конфиденциальность", icon: "lock" },
        { kind: "appearance", title: "Оформление", icon: "palette" },
        { kind: "chatAppearance", title: "Оформление чата", icon: "brush" },
        { kind: "storage", title: "Хранилище и данные", icon: "storage" },
        { kind: "devices", title: "Устройства", icon: "devices" }
    ]

    function ops() {
        return operations ? operations : Program.operations
    }

    function openProfile(asPanel) {
        Kilm.openPage(section, Qt.resolvedUrl("ProfilePage.qml"),
                      { panel: asPanel, properties: { appState: section.appState } })
    }

    function openKind(kind) {
        const properties = { appState: section.appState, kind: kind }
        if (section.operations)
            properties.operations = section.operations
        Kilm.openPage(section, Qt.resolvedUrl("SettingsDetail.qml"), { properties: properties })
    }

    // Signs out only when the dialog is closed with an explicit yes.
    function confirmLogout() {
        Kilm.showKilmDialog(section, "Выйти из аккаунта?", "На этом устройстве потребуется снова войти по коду из email.",
                            function (dialog) {
                                return [{ text: "Отмена", result: false },
                                        { text: "Выйти", result: true, danger: true }]
                            }).then(function (result) {
            if (result !== true || section.signingOut)
                return
            section.signingOut = true
            const op = section.ops().logout(section)
            op.succeeded.connect(function () { section.signingOut = false })
            op.failed.connect(function (message) {
                section.signingOut = false
                Kilm.notice(section, message)
            })
        })
    }

    PageBody {
        id: body

        AbstractButton {
            id: card
            objectName: "profileCard"
            width: parent.width
            height: 84
            hoverEnabled: true
            focusPolicy: Qt.StrongFocus
            text: section.displayName
            Accessible.name: section.displayName + ", @" + section.username
            onClicked: section.openProfile(true)
            Keys.onReturnPressed: section.openProfile(true)
            Keys.onEnterPressed: section.openProfile(true)

            background: Rectangle {
                radius: 16
                color: card.hovered || card.pressed ? Qt.tint(Kilm.theme.surface, Kilm.theme.hover) : Kilm.theme.surface
                border.width: 1
                border.color: Kilm.theme.divider
                FocusRing { control: card; cornerRadius: 16 }
            }
            contentItem: Item {
                UserAvatar {
                    id: avatar
                    objectName: "settingsAvatar"
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    name: section.displayName
                    avatarUrl: section.avatarUrl
                    radiusSize: 28
                }
                Column {
                    anchors.left: avatar.right
                    anchors.leftMargin: 14
                    anchors.right: chevron.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        objectName: "settingsName"
                        width: parent.width
                        text: section.displayName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: Kilm.kilmText(17, { weight: Font.DemiBold }).font
                        color: Kilm.theme.onSurface
                    }
                    Text {
                        objectName: "settingsUsername"
                        width: parent.width
                        text: "@" + section.username
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: Kilm.kilmText(14).font
                        color: Kilm.secondaryText
                    }
                }
                KilmIcon {
                    id: chevron
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron-right"
                    size: 18
                    color: Kilm.secondaryText
                }
            }
        }
        Item { width: 1; height: 20 }

        Panel {
            id: topics
            KilmListRow {
                objectName: "profileRow"
                iconName: "person"
                title: "Профиль"
                chevron: true
                tapAction: function () { section.openProfile(false) }
            }
            KindRow { entry: section.kinds[0] }
            KindRow { entry: section.kinds[1] }
            KindRow { entry: section.kinds[2] }
            KindRow { entry: section.kinds[3] }
            KindRow { entry: section.kinds[4] }
            KindRow { entry: section.kinds[5] }
            KindRow { entry: section.kinds[6] }
        }

        Panel {
            KilmListRow {
                objectName: "logoutRow"
                iconName: "logout"
                title: "Выйти"
                danger: true
                enabled: !section.signingOut
                tapAction: function () { section.confirmLogout() }
            }
        }
    }

    // A topic's row: its icon and title; opens the topic.
    component KindRow: KilmListRow {
        property var entry: ({})
        objectName: "settingsRow-" + entry.kind
        iconName: entry.icon
        title: entry.title
        chevron: true
        tapAction: function () { section.openKind(entry.kind) }
    }
}
