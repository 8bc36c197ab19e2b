import QtQuick
import QtTest
import Kestalunid

// The sign-in screen's rules of its own: what it refuses without a request, the countdown
// from the server's answer, the busy state, the switch to the other mode; the client's
// operations are a scripted stand-in that answers when the test says so.
Item {
    id: scene
    width: 1280
    height: 720

    // Answers each call with a pending object the test settles.
    QtObject {
        id: fakeOps
        property var calls: []
        property var last: null
        function pending() {
            const op = pendingComponent.createObject(scene)
            last = op
            return op
        }
        function requestSignInCode(owner, email) {
            calls.push({ kind: "requestSignInCode", email: email })
            return pending()
        }
        function verify(owner, email, code) {
            calls.push({ kind: "verify", email: email, code: code })
            return pending()
        }
    }
    Component {
        id: pendingComponent
        QtObject {
            signal succeeded(var result)
            signal failed(string message)
            signal finished()
            function succeed(result) { succeeded(result); finished() }
            function fail(message) { failed(message); finished() }
        }
    }

    PageNavigator {
        id: navigator
        anchors.fill: parent
        home: Component { AuthPage { operations: fakeOps } }
    }

    TestCase {
        name: "AuthPage"
        when: windowShown

        function page() { return navigator.currentPage.item }

        function init() {
            navigator.popToFirst()
            fakeOps.calls = []
            const p = page()
            p.sent = false
            p.busy = false
            p.errorText = ""
            p.email = ""
            p.code = ""
            p.countdown = 0
        }

        function test_refusesBadAddressAndShortCodeWithoutRequest() {
            const p = page()
            p.email = "anna@example"
            p.submit()
            compare(p.errorText, "Введите корректный email.")
            compare(fakeOps.calls.length, 0)
            p.email = "anna@example.ru"
            p.sent = true
            p.code = "12345"
            p.submit()
            compare(p.errorText, "Введите 6 цифр из письма.")
            compare(fakeOps.calls.length, 0)
        }

        function test_requestSendsTrimmedAddressAndStartsCountdown_data() {
            return [
                { tag: "absent", answer: { ok: true }, countdown: 60, resendActive: false },
                { tag: "zero", answer: { retryAfterSeconds: 0 }, countdown: 0, resendActive: true },
                { tag: "42", answer: { retryAfterSeconds: 42 }, countdown: 42, resendActive: false }
            ]
        }
        function test_requestSendsTrimmedAddressAndStartsCountdown(data) {
            const p = page()
            p.email = "  anna@example.ru  "
            p.submit()
            verify(p.busy)
            compare(fakeOps.calls[0].kind, "requestSignInCode")
            compare(fakeOps.calls[0].email, "anna@example.ru")
            fakeOps.last.succeed(data.answer)
            verify(!p.busy)
            verify(p.sent)
            compare(p.countdown, data.countdown)
            const resend = findChild(p, "resendButton")
            compare(resend.active, data.resendActive)
            compare(resend.label, data.countdown === 0 ? "Отправить код повторно"
                                                       : "Отправить повторно через " + data.countdown + " с")
        }

        function test_countdownEndsByItself() {
            const p = page()
            p.email = "anna@example.ru"
            p.submit()
            fakeOps.last.succeed({ retryAfterSeconds: 2 })
            compare(p.countdown, 2)
            tryCompare(p, "countdown", 1, 3000)
            tryCompare(p, "countdown", 0, 3000)
            verify(findChild(p, "resendButton").active)
        }

        function test_failureShowsTextAndKeepsStepAndValues() {
            const p = page()
            p.email = "anna@example.ru"
            p.sent = true
            p.code = "123456"
            p.submit()
            compare(fakeOps.calls[0].kind, "verify")
            compare(fakeOps.calls[0].code, "123456")
            verify(!findChild(p, "changeEmailButton").active) // busy
            fakeOps.last.fail("Неверный код.")
            compare(p.errorText, "Неверный код.")
            verify(p.sent)
            compare(p.code, "123456")
            verify(findChild(p, "changeEmailButton").active)
        }

        function test_changeEmailEmptiesCodeAndKeepsAddress() {
            const p = page()
            p.email = "anna@example.ru"
            p.sent = true
            p.code = "123"
            p.errorText = "x"
            p.changeEmail()
            verify(!p.sent)
            compare(p.code, "")
            compare(p.errorText, "")
            compare(p.email, "anna@example.ru")
        }

        function test_codeInputKeepsOnlySixDigits() {
            const p = page()
            p.sent = true
            p.code = "1a2b3c4d5e6f7"
            compare(p.code, "123456")
        }

        function test_otherModeOpensAboveAndLeadsBack() {
            const p = page()
            compare(findChild(p, "modeLink").label, "Нет аккаунта? Зарегистрироваться")
            p.openOtherMode()
            compare(navigator.depth, 2)
            const second = navigator.currentPage
            verify(second.registration)
            compare(findChild(second, "authTitle").text, "Регистрация")
            compare(findChild(second, "modeLink").label, "Уже есть аккаунт? Войти")
            verify(findChild(second, "backButton").visible)
            verify(!findChild(p, "backButton").visible)
        }
    }
}
