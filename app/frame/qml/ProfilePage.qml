import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// The signed-in user's own profile: the picture, names and a few words, editing the profile,
// the e-mail address, the account settings and the shared media (by kind). Opens as a
// right-hand panel 380 wide on wide windows. Shows the profile as it was when the page opened.
Rectangle {
    id: page
    objectName: "ProfilePage"
    readonly property bool prefersPanel: true
    readonly property int panelWidth: 380
    property QtObject appState: Kilm.session
    // Whether a way back is offered (not when the page is some screen's own content).
    property bool closable: true
    // The media tab that is chosen: 0 media, 1 files, 2 voice messages, 3 links.
    property int mediaTab: 0
    readonly property var mediaTabs: ["Медиа", "Файлы", "Голосовые", "Ссылки"]
    readonly property Item initialFocusItem: closable ? topBar.backButton : editButton

    readonly property var profile: appState && appState.profile ? appState.profile : ({})
    readonly property string displayName: profile.displayName ? String(profile.displayName) : "Мой профиль"
    readonly property string username: profile.username ? String(profile.username) : ""
    readonly property string bio: profile.bio ? String(profile.bio) : ""

    color: Kilm.theme.background

    function editProfile() {
        Kilm.openPage(page, Qt.resolvedUrl("EditProfile.qml"), { properties: { appState: page.appState } })
    }

    function openAccountSettings() {
        Kilm.openPage(page, Qt.resolvedUrl("SettingsDetail.qml"),
                      { properties: { appState: page.appState, kind: "account" } })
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
                wrapMode: Text.Wrap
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
                objectName: "profileBio"
                visible: page.bio !== ""
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                readOnly: true
                selectByMouse: true
                text: page.bio
                font: Kilm.kilmText(14, { height: 1.45 }).font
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
                    objectName: "accountSettingsRow"
                    iconName: "settings"
                    title: "Настройки аккаунта"
                    chevron: true
                    tapAction: function () { page.openAccountSettings() }
                }
            }

            // The kinds of shared media; one is chosen at a time.
            Flickable {
                objectName: "mediaTabs"
                width: parent.width
                height: 36
                contentWidth: chipRow.width
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                Accessible.role: Accessible.PageTabList
                Accessible.name: "Материалы"

                Row {
                    id: chipRow
                    spacing: 8
                    Repeater {
                        model: page.mediaTabs
                        delegate: AbstractButton {
                            id: chip
                            required property int index
                            required property string modelData
                            readonly property bool selected: page.mediaTab === index
                            objectName: "mediaTab-" + index
                            height: 36
                            leftPadding: 14
                            rightPadding: 14
                            text: modelData
                            hoverEnabled: true
                            focusPolicy: Qt.StrongFocus
                            Accessible.role: Accessible.PageTab
                            Accessible.name: modelData
                            Accessible.selectable: true
                            Accessible.selected: selected
                            Accessible.checkable: true
                            Accessible.checked: selected
                            onClicked: page.mediaTab = index
                            Keys.onReturnPressed: page.mediaTab = index
                            Keys.onEnterPressed: page.mediaTab = index

                            background: Rectangle {
                                radius: 18
                                color: chip.selected ? Kilm.alpha(Kilm.theme.accent, 0.16)
                                     : chip.hovered ? Qt.tint(Kilm.theme.surface, Kilm.theme.hover) : Kilm.theme.surface
                                border.width: 1
                                border.color: chip.selected ? Kilm.alpha(Kilm.theme.accent, 0.5) : Kilm.theme.divider
                                FocusRing { control: chip; cornerRadius: 18 }
                            }
                            contentItem: Text {
                                text: chip.modelData
                                verticalAlignment: Text.AlignVCenter
                                horizontalAlignment: Text.AlignHCenter
                                font: Kilm.kilmText(13, { weight: chip.selected ? Font.DemiBold : Font.Medium }).font
                                color: chip.selected ? Kilm.theme.accent : Kilm.theme.onSurface
                            }
                        }
                    }
                }
            }
            Item {
                width: parent.width
                height: 190
                EmptyState {
                    objectName: "mediaEmptyState"
                    compact: true
                    icon: "photo-library"
                    title: "Нет загруженных материалов"
                    message: "Вложения появятся после подключения переписки."
                }
            }
        }
    }
}
