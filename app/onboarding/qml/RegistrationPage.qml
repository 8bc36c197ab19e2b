import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// The profile a new user completes before the messenger opens: name and user name (and, on
// narrow windows, last name, photo and a few words about oneself). Saving starts the
// messenger; the root then shows the home.
Rectangle {
    id: page
    objectName: "RegistrationPage"
    // The session shown (its `profile` gives the confirmed address).
    property QtObject appState: Kilm.session
    property QtObject operations: null

    // Typed values, kept when the window changes between the two forms.
    property string firstName: ""
    property string lastName: ""
    property string username: ""
    property string bio: ""
    property bool saving: false
    property string errorText: ""
    readonly property alias uploading: photo.uploading
    readonly property alias avatarUrl: photo.avatarUrl

    readonly property bool wide: width >= 700
    // The keyboard starts in the first name.
    readonly property Item initialFocusItem: formLoader.item ? formLoader.item.firstField.input : null
    readonly property var profile: appState && appState.profile ? appState.profile : ({})
    readonly property string confirmedEmail: profile.email ? String(profile.email) : ""

    color: Kilm.theme.background

    function ops() {
        return operations ? operations : Program.operations
    }

    function save() {
        const form = formLoader.item
        if (!form || !form.validate())
            return
        saving = true
        errorText = ""
        const op = ops().saveProfile(page, OnboardingRules.joinedDisplayName(firstName, lastName), username, bio,
                                     photo.avatarUrl, photo.avatarUrl !== null && photo.avatarUrl !== undefined)
        op.succeeded.connect(function () {
            const navigator = Kilm.findNavigator(page)
            if (navigator)
                navigator.popToFirst()
        })
        op.failed.connect(function (message) { errorText = message })
        op.finished.connect(function () { saving = false })
    }

    function openSignIn() {
        Kilm.openPage(page, Qt.resolvedUrl("AuthPage.qml"), { properties: { registration: false } })
    }

    ProfilePhotoChooser {
        id: photo
        objectName: "photoChooser"
        owner: page
        operations: page.operations
        onFailed: function (message) { page.errorText = message }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, holder.y + holder.height + 24)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Rectangle {
            id: holder
            objectName: "registrationCard"
            width: page.wide ? 420 : Math.min(402, scroller.width - 40)
            x: (scroller.width - width) / 2
            y: page.wide ? Math.max(32, (scroller.height - height) / 2) : 32
            height: formLoader.height + (page.wide ? 56 : 0)
            color: page.wide ? Kilm.theme.surface : "transparent"
            radius: 20
            border.width: page.wide ? 1 : 0
            border.color: Kilm.theme.divider

            Loader {
                id: formLoader
                x: page.wide ? 28 : 0
                y: page.wide ? 28 : 0
                width: holder.width - 2 * x
                sourceComponent: page.wide ? wideForm : compactForm
            }
        }
    }

    component EmailBox: Column {
        id: box
        property string email
        width: parent ? parent.width : 320
        spacing: 6
        Text {
            text: "Email"
            font: Kilm.kilmText(12, { weight: Font.Medium }).font
            color: Kilm.secondaryText
        }
        Rectangle {
            objectName: "emailBox"
            width: parent.width
            height: 48
            radius: 12
            color: Kilm.theme.fieldFill
            border.width: 1
            border.color: Kilm.theme.fieldOutline
            Text {
                x: 16
                width: parent.width - 32
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                text: box.email.length > 0 ? box.email : "Email не подтверждён"
                font: Kilm.kilmText(14).font
                color: Kilm.secondaryText
            }
        }
    }

    component ErrorLine: Text {
        objectName: "registrationError"
        visible: text.length > 0
        width: parent ? parent.width : 320
        wrapMode: Text.Wrap
        font: Kilm.kilmText(12).font
        color: Kilm.danger
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }

    component SignInLink: KilmTextButton {
        objectName: "signInLink"
        anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
        label: "Уже есть аккаунт? Войти"
        color: Kilm.theme.accent
    }

    Component {
        id: compactForm
        Column {
            objectName: "compactRegistrationForm"
            spacing: 16
            readonly property Item firstField: firstNameField
            function validate() {
                const a = firstNameField.validate()
                const b = usernameField.validate()
                return a && b
            }

            Row {
                spacing: 10
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Регистрация"
                    font: Kilm.kilmText(22, { weight: Font.Bold }).font
                    color: Kilm.theme.onSurface
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: stepText.implicitWidth + 16
                    height: 22
                    radius: 11
                    color: Kilm.alpha(Kilm.theme.accent, 0.14)
                    Text {
                        id: stepText
                        anchors.centerIn: parent
                        text: "Шаг 3 из 3"
                        font: Kilm.kilmText(11, { weight: Font.DemiBold }).font
                        color: Kilm.theme.accent
                    }
                }
            }

            // photo row
            Row {
                spacing: 14
                AbstractButton {
                    id: photoButton
                    objectName: "photoButton"
                    width: 66
                    height: 66
                    text: "Фото профиля"
                    focusPolicy: Qt.StrongFocus
                    enabled: !page.uploading
                    Accessible.name: text
                    onClicked: photo.chooseAvatar()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    FocusRing { control: photoButton; cornerRadius: 33 }
                    UserAvatar {
                        anchors.centerIn: parent
                        name: page.firstName.trim().length > 0 ? page.firstName : "Я"
                        avatarUrl: page.avatarUrl
                        localPicture: true // the photo picked here, before it is sent
                        radiusSize: 32
                    }
                    Rectangle {
                        width: 26
                        height: 26
                        radius: 13
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        color: "#18181B"
                        border.width: 1
                        border.color: Kilm.theme.divider
                        FigmaIcon {
                            anchors.centerIn: parent
                            visible: !page.uploading
                            name: "registration-imgCamera"
                            size: 14
                        }
                        KilmSpinner {
                            anchors.centerIn: parent
                            visible: page.uploading
                            width: 14
                            height: 14
                            color: Kilm.primaryText
                        }
                    }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Text {
                        text: "Фото профиля"
                        font: Kilm.kilmText(14, { weight: Font.DemiBold }).font
                        color: Kilm.theme.onSurface
                    }
                    Text {
                        text: "Рекомендуется квадратное изображение"
                        font: Kilm.kilmText(12).font
                        color: Kilm.secondaryText
                    }
                }
            }

            Row {
                width: parent.width
                spacing: 12
                KilmField {
                    id: firstNameField
                    objectName: "firstNameField"
                    width: (parent.width - 12) / 2
                    label: "Имя"
                    hint: "Иван"
                    text: page.firstName
                    onTextChanged: page.firstName = text
                    validator: function (t) { return OnboardingRules.nameError(t) }
                }
                KilmField {
                    objectName: "lastNameField"
                    width: (parent.width - 12) / 2
                    label: "Фамилия"
                    hint: "Иванов"
                    text: page.lastName
                    onTextChanged: page.lastName = text
                }
            }
            KilmField {
                id: usernameField
                objectName: "usernameField"
                width: parent.width
                label: "Имя пользователя"
                hint: "ivan_smirnov"
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhPreferLatin
                text: page.username
                onTextChanged: page.username = text
                validator: function (t) { return OnboardingRules.usernameError(t, true) }
            }
            EmailBox { email: page.confirmedEmail }
            KilmField {
                objectName: "bioField"
                width: parent.width
                label: "О себе"
                hint: "Расскажите немного о себе"
                lines: 3
                text: page.bio
                onTextChanged: page.bio = text
            }
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: "Адрес email подтверждён. Имя пользователя поможет друзьям найти вас."
                font: Kilm.kilmText(12, { height: 1.5 }).font
                color: Kilm.secondaryText
            }
            ErrorLine { text: page.errorText }
            KilmButton {
                objectName: "createAccountButton"
                width: parent.width
                label: "Создать аккаунт"
                busy: page.saving
                tapAction: function () { page.save() }
            }
            SignInLink { tapAction: function () { page.openSignIn() } }
        }
    }

    Component {
        id: wideForm
        Column {
            objectName: "wideRegistrationForm"
            spacing: 16
            readonly property Item firstField: nameField
            function validate() {
                const a = nameField.validate()
                const b = wideUsernameField.validate()
                return a && b
            }

            KilmLogo {
                size: 64
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Column {
                width: parent.width
                spacing: 6
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Регистрация Kestalunid"
                    font: Kilm.kilmText(25, { weight: Font.Bold }).font
                    color: Kilm.theme.onSurface
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Создайте новый аккаунт за пару шагов"
                    font: Kilm.kilmText(14).font
                    color: Kilm.secondaryText
                }
            }
            KilmField {
                id: nameField
                objectName: "firstNameField"
                width: parent.width
                label: "Ваше имя"
                hint: "Иван Смирнов"
                text: page.firstName
                onTextChanged: page.firstName = text
                validator: function (t) { return OnboardingRules.nameError(t) }
            }
            KilmField {
                id: wideUsernameField
                objectName: "usernameField"
                width: parent.width
                label: "Имя пользователя"
                hint: "ivan_smirnov"
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhPreferLatin
                text: page.username
                onTextChanged: page.username = text
                validator: function (t) { return OnboardingRules.usernameError(t, false) }
            }
            EmailBox { email: page.confirmedEmail }
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: "Email подтверждён одноразовым кодом"
                font: Kilm.kilmText(12).font
                color: Kilm.secondaryText
            }
            ErrorLine { text: page.errorText }
            KilmButton {
                objectName: "createAccountButton"
                width: parent.width
                label: "Зарегистрироваться"
                busy: page.saving
                tapAction: function () { page.save() }
            }
            SignInLink { tapAction: function () { page.openSignIn() } }
        }
    }
}
