import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// Sign-in without a password: the address, then the six-digit code the server mails. The
// same screen serves registration (only its texts differ); the server decides whether the
// address is new and the root then shows registration or the home.
Rectangle {
    id: page
    objectName: "AuthPage"
    property bool registration: false
    // The client's operations; tests and the gallery may hand in their own.
    property QtObject operations: null

    property bool sent: false
    property bool busy: false
    property int countdown: 0
    property string errorText: ""
    property alias email: emailField.text
    property alias code: codeInput.text

    readonly property bool wide: width >= 700
    readonly property string trimmedEmail: OnboardingRules.trimmedEmail(emailField.text)
    // Opened above another page (the other mode): offers the way back.
    readonly property bool stacked: StackView.index > 0
    // The keyboard starts in the step's field.
    readonly property Item initialFocusItem: sent ? codeInput : emailField.input

    color: Kilm.theme.background

    function ops() {
        return operations ? operations : Program.operations
    }

    function submit() {
        page.forceActiveFocus()
        const addressError = OnboardingRules.emailError(emailField.text)
        if (addressError.length > 0) {
            errorText = addressError
            return
        }
        if (sent) {
            const codeProblem = OnboardingRules.codeError(codeInput.text)
            if (codeProblem.length > 0) {
                errorText = codeProblem
                return
            }
        }
        busy = true
        errorText = ""
        const verifying = sent
        const op = verifying ? ops().verify(page, trimmedEmail, codeInput.text)
                             : ops().requestSignInCode(page, trimmedEmail)
        op.succeeded.connect(function (answer) {
            if (verifying) {
                const navigator = Kilm.findNavigator(page)
                if (navigator)
                    navigator.popToFirst()
                return
            }
            sent = true
            countdown = OnboardingRules.retryCountdown(answer ? answer.retryAfterSeconds : undefined)
            ticker.restart()
            busy = false
            codeInput.forceActiveFocus()
        })
        op.failed.connect(function (message) {
            errorText = message
            busy = false
            page.initialFocusItem.forceActiveFocus()
        })
        op.finished.connect(function () { busy = false })
    }

    function resend() {
        sent = false
        submit()
    }

    function changeEmail() {
        sent = false
        codeInput.text = ""
        errorText = ""
        emailField.input.forceActiveFocus()
    }

    // Pages open by their file, never from a component of this page: the page below may be
    // replaced (a sign-in changes the home) while they are open.
    function openOtherMode() {
        Kilm.openPage(page, Qt.resolvedUrl("AuthPage.qml"), { properties: { registration: !registration } })
    }

    function openQuickLogin() {
        Kilm.openPage(page, Qt.resolvedUrl("QuickLoginPage.qml"))
    }

    Timer {
        id: ticker
        interval: 1000
        repeat: true
        onTriggered: {
            if (page.countdown <= 1) {
                stop()
                page.countdown = 0
            } else {
                page.countdown -= 1
            }
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, card.y + card.height + 24)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        // A card in the wide form; in the compact one the same content without card,
        // stretched so that the header stays at the top and the buttons at the bottom.
        Rectangle {
            id: card
            objectName: "authCard"
            width: page.wide ? 420 : Math.min(402, scroller.width - 40)
            x: (scroller.width - width) / 2
            y: page.wide ? Math.max(32, (scroller.height - height) / 2) : 60
            height: page.wide ? content.naturalHeight + 56 : Math.max(content.naturalHeight, scroller.height - 84)
            color: page.wide ? Kilm.theme.surface : "transparent"
            radius: 20
            border.width: page.wide ? 1 : 0
            border.color: Kilm.theme.divider

            Item {
                id: content
                readonly property real naturalHeight: upper.height + 28 + lower.height
                anchors.fill: parent
                anchors.margins: page.wide ? 28 : 0

                Column {
                    id: upper
                    width: parent.width
                    spacing: 0

                    KilmLogo {
                        size: page.wide ? 64 : 56
                        anchors.horizontalCenter: parent.horizontalCenter
                    }
                    Item { width: 1; height: 20 }
                    Text {
                        objectName: "authTitle"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: page.sent ? "Подтверждение email"
                                        : page.registration ? "Регистрация" : "Вход в Kestalunid"
                        font: Kilm.kilmText(24, { weight: Font.Bold }).font
                        color: Kilm.theme.onSurface
                    }
                    Item { width: 1; height: 8 }
                    Text {
                        objectName: "authSubtitle"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: page.sent ? "Код отправлен на " + page.trimmedEmail
                                        : page.registration ? "Начните с подтверждения email"
                                                            : "Войдите в аккаунт, чтобы продолжить"
                        font: Kilm.kilmText(14).font
                        color: Kilm.secondaryText
                    }
                    Item { width: 1; height: 28 }

                    KilmField {
                        id: emailField
                        objectName: "emailField"
                        width: parent.width
                        visible: !page.sent
                        label: "Email"
                        hint: "name@example.com"
                        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                        enabled: !page.busy
                        onSubmitted: page.submit()
                    }

                    Column {
                        visible: page.sent
                        width: parent.width
                        spacing: 6
                        Text {
                            text: "Код из письма"
                            font: Kilm.kilmText(12, { weight: Font.Medium }).font
                            color: Kilm.secondaryText
                        }
                        TextField {
                            id: codeInput
                            objectName: "codeInput"
                            width: parent.width
                            enabled: !page.busy
                            placeholderText: "000000"
                            placeholderTextColor: Kilm.hintText
                            horizontalAlignment: TextInput.AlignHCenter
                            inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData
                            font.family: Kilm.fontFamily
                            font.pixelSize: 24 * Kilm.textScale
                            font.letterSpacing: 12
                            color: Kilm.theme.onSurface
                            selectByMouse: true
                            topPadding: 14
                            bottomPadding: 14
                            Accessible.name: "Код из письма"
                            // digits only, at most six, also when pasted
                            onTextChanged: {
                                const kept = OnboardingRules.codeInput(text)
                                if (kept !== text)
                                    text = kept
                            }
                            Keys.onReturnPressed: page.submit()
                            Keys.onEnterPressed: page.submit()
                            background: Rectangle {
                                radius: 12
                                color: Kilm.theme.fieldFill
                                border.width: 1
                                border.color: codeInput.activeFocus ? Kilm.theme.fieldFocusOutline : Kilm.theme.fieldOutline
                            }
                        }
                    }

                    Text {
                        objectName: "authError"
                        visible: page.errorText.length > 0
                        width: parent.width
                        topPadding: 8
                        wrapMode: Text.Wrap
                        text: page.errorText
                        font: Kilm.kilmText(12).font
                        color: Kilm.danger
                        Accessible.role: Accessible.AlertMessage
                        Accessible.name: text
                    }
                }

                Column {
                    id: lower
                    width: parent.width
                    anchors.bottom: parent.bottom
                    spacing: 10

                    KilmButton {
                        objectName: "submitButton"
                        width: parent.width
                        label: page.sent ? "Подтвердить" : "Получить код"
                        tapAction: function () { page.submit() }
                        busy: page.busy
                    }

                    KilmTextButton {
                        objectName: "resendButton"
                        visible: page.sent
                        anchors.horizontalCenter: parent.horizontalCenter
                        label: OnboardingRules.resendLabel(page.countdown)
                        enabled: page.countdown === 0 && !page.busy
                        color: Kilm.theme.accent
                        tapAction: function () { page.resend() }
                    }
                    KilmTextButton {
                        objectName: "changeEmailButton"
                        visible: page.sent
                        anchors.horizontalCenter: parent.horizontalCenter
                        label: "Изменить email"
                        enabled: !page.busy
                        tapAction: function () { page.changeEmail() }
                    }

                    // outlined: the QR-code way in
                    KilmButton {
                        objectName: "quickLoginButton"
                        width: parent.width
                        visible: !page.sent
                        outlined: true
                        iconName: "qr-code"
                        label: "Быстрый вход по QR-коду"
                        enabled: !page.busy
                        tapAction: function () { page.openQuickLogin() }
                    }
                    Text {
                        visible: !page.sent
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: "Без пароля и номера телефона"
                        font: Kilm.kilmText(12).font
                        color: Kilm.hintText
                    }
                    KilmTextButton {
                        objectName: "modeLink"
                        visible: !page.sent
                        anchors.horizontalCenter: parent.horizontalCenter
                        label: page.registration ? "Уже есть аккаунт? Войти" : "Нет аккаунта? Зарегистрироваться"
                        enabled: !page.busy
                        color: Kilm.theme.accent
                        tapAction: function () { page.openOtherMode() }
                    }
                }
            }
        }
    }

    KilmRoundButton {
        objectName: "backButton"
        visible: page.stacked
        enabled: !page.busy
        x: 12
        y: 12
        diameter: 40
        iconName: "arrow-back"
        label: "Назад"
        tip: false
        onTriggered: Kilm.findNavigator(page).close()
    }
}
