import QtQuick
import Kestalunid

// The signed-in user's own profile: the picture, names and a few words, editing the profile,
// the devices (authorising a new one by its QR code) and signing out. Opens as a right-hand
// panel 380 wide on wide windows; until the messenger exists it is also the home's content.
Rectangle {
    id: page
    objectName: "ProfilePage"
    readonly property bool prefersPanel: true
    readonly property int panelWidth: 380
    property QtObject appState: Kilm.session
    property QtObject operations: null
    // Whether a way back is offered (not when the page is the home's content).
    property bool closable: true
    readonly property Item initialFocusItem: closable ? topBar.backButton : editButton

    readonly property var profile: appState && appState.profile ? appState.profile : ({})
    readonly property string displayName: profile.displayName ? String(profile.displayName) : "Мой профиль"
    readonly property string username: profile.username ? String(profile.username) : ""
    readonly property string bio: profile.bio ? String(profile.bio) : ""
    property bool signingOut: false

    color: Kilm.theme.background

    function ops() {
        return operations ? operations : Program.operations
    }

    function editProfile() {
        Kilm.openPage(page, Qt.resolvedUrl("EditProfile.qml"))
    }

    function openDevices() {
        Kilm.openPage(page, Qt.resolvedUrl("AuthorizeDevicePage.qml"))
    }

    // Signs out only on an explicit yes.
    function confirmLogout() {
        Kilm.showKilmDialog(page, "Выйти из аккаунта?", "На этом устройстве потребуется снова войти по коду из email.",
                            function (dialog) {
                                return [{ text: "Отмена", result: false },
                                        { text: "Выйти", result: true, danger: true }]
                            }).then(function (result) {
            if (result !== true || page.signingOut)
                return
            page.signingOut = true
            const op = page.ops().logout(page)
            op.failed.connect(function (message) { Kilm.notice(page, message) })
            op.finished.connect(function () { page.signingOut = false })
        })
    }

    KilmTopBar {
        id: topBar
        width: parent.width
        z: 1
        title: "Профиль"
        backAction: page.closable ? function () { Kilm.findNavigator(page).close() } : null
        KilmRoundButton {
            objectName: "editProfileIcon"
            iconName: "edit"
            label: "Редактировать профиль"
            onTriggered: page.editProfile()
        }
    }

    Item {
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        PageBody {
            Item { width: 1; height: 8 }
            UserAvatar {
                objectName: "profileAvatar"
                anchors.horizontalCenter: parent.horizontalCenter
                name: page.displayName
                avatarUrl: page.profile.avatarUrl ? String(page.profile.avatarUrl) : null
                radiusSize: 48
            }
            Item { width: 1; height: 14 }
            TextEdit {
                objectName: "profileName"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                readOnly: true
                selectByMouse: true
                text: page.displayName
                font: Kilm.kilmText(24, { weight: Font.Bold }).font
                color: Kilm.theme.onSurface
                selectionColor: Kilm.alpha(Kilm.theme.accent, 0.4)
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Item { width: 1; height: 4 }
            TextEdit {
                objectName: "profileUsername"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                readOnly: true
                selectByMouse: true
                text: page.username !== "" ? "@" + page.username : "Пользователь не выбран"
                font: Kilm.kilmText(15).font
                color: page.username !== "" ? Kilm.theme.accent : Kilm.secondaryText
                selectionColor: Kilm.alpha(Kilm.theme.accent, 0.4)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Item { width: 1; height: page.bio !== "" ? 10 : 0 }
            TextEdit {
                visible: page.bio !== ""
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                readOnly: true
                selectByMouse: true
                text: page.bio
                font: Kilm.kilmText(14).font
                color: Kilm.secondaryText
                selectionColor: Kilm.alpha(Kilm.theme.accent, 0.4)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Item { width: 1; height: 20 }
            KilmButton {
                id: editButton
                objectName: "editProfileButton"
                iconName: "edit"
                label: "Редактировать профиль"
                tapAction: function () { page.editProfile() }
            }
            Item { width: 1; height: 20 }
            Panel {
                KilmListRow {
                    objectName: "emailRow"
                    iconName: "mail"
                    title: "Email"
                    subtitle: page.profile.email ? String(page.profile.email) : "Не выполнен вход"
                }
                KilmListRow {
                    objectName: "devicesRow"
                    iconName: "devices"
                    title: "Устройства"
                    subtitle: "Авторизовать устройство по QR-коду"
                    chevron: true
                    tapAction: function () { page.openDevices() }
                }
            }
            Panel {
                KilmListRow {
                    objectName: "logoutRow"
                    iconName: "logout"
                    title: "Выйти"
                    danger: true
                    enabled: !page.signingOut
                    tapAction: function () { page.confirmLogout() }
                }
            }
        }
    }
}
