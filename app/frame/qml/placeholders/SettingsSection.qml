import QtQuick
import Kestalunid

// Stand-in of the settings section until the messenger area ships it: the signed-in user, the
// profile page and sign-out with its confirmation.
FocusScope {
    id: section
    property QtObject appState: Kilm.session
    readonly property var profile: appState && appState.profile ? appState.profile : ({})
    property bool signingOut: false

    function confirmLogout() {
        Kilm.showKilmDialog(section, "Выйти из аккаунта?", "На этом устройстве потребуется снова войти по коду из email.",
                            function (dialog) {
                                return [{ text: "Отмена", result: false },
                                        { text: "Выйти", result: true, danger: true }]
                            }).then(function (result) {
            if (result !== true || section.signingOut)
                return
            section.signingOut = true
            const operation = Program.operations.logout(section)
            operation.failed.connect(function (message) {
                section.signingOut = false
                Kilm.notice(section, message)
            })
        })
    }

    Column {
        width: parent.width
        spacing: 8
        topPadding: 8
        Row {
            x: 16
            spacing: 12
            UserAvatar {
                objectName: "settingsAvatar"
                name: section.appState ? section.appState.displayName : ""
                avatarUrl: section.profile.avatarUrl || null
                radiusSize: 28
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    text: section.appState ? section.appState.displayName : ""
                    font: Kilm.kilmText(17, { weight: Font.DemiBold }).font
                    color: Kilm.theme.onSurface
                }
                Text {
                    objectName: "settingsUsername"
                    text: "@" + (section.profile.username || "")
                    font: Kilm.kilmText(13).font
                    color: Kilm.secondaryText
                }
            }
        }
        KilmListRow {
            objectName: "profileRow"
            width: parent.width
            iconName: "edit"
            title: "Профиль"
            chevron: true
            tapAction: function () { Kilm.openPage(section, Qt.resolvedUrl("ProfilePage.qml")) }
        }
        KilmListRow {
            objectName: "logoutRow"
            width: parent.width
            iconName: "logout"
            title: "Выйти"
            danger: true
            tapAction: function () { section.confirmLogout() }
        }
    }
}
