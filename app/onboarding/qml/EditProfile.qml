import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// Changing one's name, user name, a few words and the photo. Opens as a right-hand panel on
// wide windows; closes itself after a successful save.
Rectangle {
    id: page
    objectName: "EditProfile"
    // The keyboard starts in the name.
    readonly property Item initialFocusItem: nameInput.input
    readonly property bool prefersPanel: true
    property QtObject appState: Kilm.session
    property QtObject operations: null

    property bool saving: false
    property string errorText: ""
    readonly property alias uploading: photo.uploading

    // Filled once, when the screen is made, from the profile.
    readonly property var profile: appState && appState.profile ? appState.profile : ({})
    property string initialName: profile.displayName ? String(profile.displayName) : ""
    property string initialUsername: profile.username ? String(profile.username) : ""
    property string initialBio: profile.bio ? String(profile.bio) : ""

    color: Kilm.theme.surface

    function ops() {
        return operations ? operations : Program.operations
    }

    function save() {
        const a = nameInput.validate()
        const b = usernameInput.validate()
        if (!a || !b)
            return
        saving = true
        errorText = ""
        const op = ops().saveProfile(page, nameInput.text, usernameInput.text, bioInput.text, photo.avatarUrl, photo.changed)
        op.succeeded.connect(function () {
            const navigator = Kilm.findNavigator(page)
            if (navigator)
                navigator.close()
        })
        op.failed.connect(function (message) { errorText = message })
        op.finished.connect(function () { saving = false })
    }

    Component.onCompleted: {
        nameInput.text = initialName
        usernameInput.text = initialUsername
        bioInput.text = initialBio
        photo.avatarUrl = profile.avatarUrl ? String(profile.avatarUrl) : null
    }

    ProfilePhotoChooser {
        id: photo
        owner: page
        operations: page.operations
        onFailed: function (message) { page.errorText = message }
    }

    // top bar
    KilmTopBar {
        id: bar
        width: parent.width
        z: 1
        title: "Редактировать профиль"
        backAction: function () { Kilm.findNavigator(page).close() }
    }

    Item {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        PageBody {
            Item {
                width: parent.width
                height: 104
                AbstractButton {
                    id: avatarButton
                    objectName: "avatarButton"
                    width: 96
                    height: 96
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Фото профиля"
                    focusPolicy: Qt.StrongFocus
                    enabled: !page.uploading
                    Accessible.name: text
                    onClicked: photo.chooseAvatar()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    FocusRing { control: avatarButton; cornerRadius: 48 }
                    Avatar {
                        anchors.fill: parent
                        name: nameInput.text.trim().length > 0 ? nameInput.text : "Я"
                        radiusSize: 48
                        background: "#14B8A6"
                        visible: picture.status !== RoundedImage.Ready
                    }
                    RoundedImage {
                        id: picture
                        anchors.fill: parent
                        radius: 48
                        source: KilmSupport.imageSource(photo.avatarUrl)
                        visible: status === RoundedImage.Ready
                    }
                    Rectangle {
                        width: 32
                        height: 32
                        radius: 16
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        color: Kilm.theme.accent
                        border.width: 2
                        border.color: Kilm.theme.surface
                        KilmIcon {
                            anchors.centerIn: parent
                            visible: !page.uploading
                            name: "camera"
                            size: 16
                            color: Kilm.textOnAccent
                        }
                        KilmSpinner {
                            anchors.centerIn: parent
                            visible: page.uploading
                            width: 14
                            height: 14
                            color: Kilm.textOnAccent
                        }
                    }
                }
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Нажмите на фото, чтобы выбрать аватар."
                font: Kilm.kilmText(12).font
                color: Kilm.hintText
                bottomPadding: 16
            }
            SectionLabel { text: "Личная информация" }
            Column {
                width: parent.width
                spacing: 14
                KilmField {
                    id: nameInput
                    objectName: "nameInput"
                    width: parent.width
                    label: "Имя"
                    maximumLength: 80
                    validator: function (t) { return OnboardingRules.nameError(t) }
                }
                KilmField {
                    id: usernameInput
                    objectName: "usernameInput"
                    width: parent.width
                    label: "Имя пользователя"
                    prefix: "@"
                    maximumLength: 32
                    validator: function (t) { return OnboardingRules.usernameError(t, false) }
                }
                KilmField {
                    id: bioInput
                    objectName: "bioInput"
                    width: parent.width
                    label: "О себе"
                    maximumLength: 500
                    lines: 4
                }
                Text {
                    objectName: "editProfileError"
                    visible: text.length > 0
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: page.errorText
                    font: Kilm.kilmText(12).font
                    color: Kilm.danger
                }
                KilmButton {
                    objectName: "saveButton"
                    width: parent.width
                    label: page.saving ? "Сохранение…" : "Сохранить"
                    tapAction: page.saving ? null : function () { page.save() }
                }
            }
        }
    }
}
