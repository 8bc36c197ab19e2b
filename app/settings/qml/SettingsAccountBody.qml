import QtQuick
import Kestalunid

// The account topic: the e-mail address, the user name and profile editing, the ways in to
// sign-in security and the sessions.
Item {
    id: body
    property Item detail: null
    readonly property var profile: detail && detail.appState && detail.appState.profile ? detail.appState.profile : ({})
    readonly property string email: profile.email ? String(profile.email) : ""
    readonly property string username: profile.username ? String(profile.username) : ""

    function editProfile() {
        body.detail.openPage("EditProfile.qml", { appState: body.detail.appState })
    }

    PageBody {
        SectionLabel { text: "Личная информация" }
        Panel {
            KilmListRow {
                objectName: "emailRow"
                iconName: "mail"
                title: "Email"
                subtitle: body.email !== "" ? body.email : "Не выполнен вход"
            }
            KilmListRow {
                objectName: "usernameRow"
                iconName: "account"
                title: "Имя пользователя"
                subtitle: body.username !== "" ? "@" + body.username : "Не указано"
                chevron: true
                tapAction: function () { body.editProfile() }
            }
            KilmListRow {
                objectName: "editProfileRow"
                iconName: "edit"
                title: "Редактировать профиль"
                chevron: true
                tapAction: function () { body.editProfile() }
            }
        }
        SectionLabel { text: "Безопасность" }
        Panel {
            KilmListRow {
                objectName: "securityLink"
                iconName: "lock"
                title: "Вход по email-коду"
                chevron: true
                tapAction: function () { body.detail.openKind("security") }
            }
            KilmListRow {
                objectName: "sessionsLink"
                iconName: "devices"
                title: "Активные сессии"
                chevron: true
                tapAction: function () { body.detail.openKind("devices") }
            }
        }
        SettingsNote { text: "Пароль и номер телефона не используются. Адрес email подтверждается одноразовым кодом." }
    }
}
