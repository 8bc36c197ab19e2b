import QtQuick
import QtTest
import Kestalunid
import "../../support/qml"

// The new device's side of QR login: the code shown, the polling rules and the end states.
Item {
    id: root
    width: 800
    height: 720

    Component { id: fakeComponent; FakeOperations {} }
    Component { id: pageComponent; QuickLoginPage { anchors.fill: parent } }
    Component { id: pushedPage; QuickLoginPage {} }
    Component { id: homeComponent; Item { objectName: "home" } }
    Component { id: navigatorComponent; PageNavigator { anchors.fill: parent } }

    TestCase {
        name: "QuickLoginPage"
        when: windowShown

        function session(n) {
            return { id: "qr_" + n, secret: "secret-" + n, qrValue: "kestalunid://device-login?id=qr_" + n + "&secret=secret-" + n }
        }

        function makePage(ops) {
            const page = createTemporaryObject(pageComponent, root, { operations: ops })
            verify(page)
            return page
        }

        function test_startsWithBusyBoxThenShowsTheCodeAndPolls() {
            const ops = createTemporaryObject(fakeComponent, root)
            const page = makePage(ops)
            compare(ops.calls.length, 1)
            compare(ops.calls[0].operation, "startQrLogin")
            verify(findChild(page, "qrBusy").visible)
            verify(!findChild(page, "qrCode").visible)
            verify(!page.polling)

            ops.calls[0].succeed(session(1))
            verify(!findChild(page, "qrBusy").visible)
            verify(findChild(page, "qrCode").visible)
            compare(findChild(page, "qrCode").value, session(1).qrValue)
            verify(findChild(page, "qrCode").modules >= 21)
            verify(page.polling)
            compare(page.pollInterval, 2000)
            verify(findChild(page, "waitingLine").visible)
            verify(!findChild(page, "renewButton").visible)
        }

        function test_atMostOneClaimInFlight() {
            const ops = createTemporaryObject(fakeComponent, root)
            const page = makePage(ops)
            ops.calls[0].succeed(session(1))
            page.claim()
            page.claim() // a tick while the claim waits does nothing
            page.claim()
            compare(ops.callsTo("/auth/qr/claim").length, 1)
            compare(JSON.stringify(ops.last().body), JSON.stringify({ id: "qr_1", secret: "secret-1" }))
            verify(page.claimInFlight)

            ops.last().succeed(false) // not approved yet
            verify(!page.claimInFlight)
            verify(page.polling)
            compare(page.error, "")
            verify(findChild(page, "qrCode").visible)
            page.claim()
            compare(ops.callsTo("/auth/qr/claim").length, 2)
        }

        function test_claimFailureStopsPollingAndOffersANewCode() {
            const ops = createTemporaryObject(fakeComponent, root)
            const page = makePage(ops)
            ops.calls[0].succeed(session(1))
            page.claim()
            ops.last().fail("QR-код устарел. Создайте новый.")
            verify(!page.polling)
            verify(!page.claimInFlight)
            compare(findChild(page, "errorLine").text, "QR-код устарел. Создайте новый.")
            verify(findChild(page, "errorLine").visible)
            verify(!findChild(page, "waitingLine").visible)
            verify(findChild(page, "qrCode").visible, "the old code stays visible")
            page.claim() // no polling, but even a stray tick of the old session would go out again
            compare(ops.callsTo("/auth/qr/claim").length, 2)
            ops.last().succeed(false)

            // "Создать новый QR-код": a new session replaces the old one.
            const renew = findChild(page, "renewButton")
            verify(renew.visible)
            mouseClick(renew)
            compare(ops.callsTo("/auth/qr/start").length, 2)
            compare(page.error, "")
            verify(findChild(page, "qrBusy").visible)
            ops.last().succeed(session(2))
            compare(findChild(page, "qrCode").value, session(2).qrValue)
            verify(page.polling)
            page.claim()
            compare(JSON.stringify(ops.last().body), JSON.stringify({ id: "qr_2", secret: "secret-2" }))
        }

        function test_newCodeWhileAnOldClaimWaits() {
            const ops = createTemporaryObject(fakeComponent, root)
            const page = makePage(ops)
            ops.calls[0].succeed(session(1))
            page.claim()
            const oldClaim = ops.last()
            page.start()
            ops.last().succeed(session(2))
            oldClaim.fail("Вход по QR-коду не найден. Создайте новый QR-код.")
            compare(page.error, "", "a failure of the replaced code is not shown")
            verify(page.polling)
            page.claim()
            compare(JSON.stringify(ops.last().body), JSON.stringify({ id: "qr_2", secret: "secret-2" }))
        }

        function test_startFailureShowsTheTextAndPollsNothing() {
            const ops = createTemporaryObject(fakeComponent, root)
            const page = makePage(ops)
            ops.calls[0].fail("Не удалось связаться с сервером. Проверьте подключение и адрес API.")
            compare(findChild(page, "errorLine").text, "Не удалось связаться с сервером. Проверьте подключение и адрес API.")
            verify(!page.polling)
            page.claim()
            compare(ops.callsTo("/auth/qr/claim").length, 0)
            verify(findChild(page, "renewButton").visible)
        }

        function test_startAnswerWithoutCodeIsAFailure() {
            const ops = createTemporaryObject(fakeComponent, root)
            const page = makePage(ops)
            ops.calls[0].succeed({ id: "qr_1" })
            verify(page.error !== "")
            verify(!page.polling)
        }

        function test_approvalReturnsToTheHome() {
            const ops = createTemporaryObject(fakeComponent, root)
            const navigator = createTemporaryObject(navigatorComponent, root, { home: homeComponent })
            const page = navigator.openPage(navigator, pushedPage, { properties: { operations: ops } })
            compare(navigator.depth, 2)
            ops.calls[0].succeed(session(1))
            page.claim()
            ops.last().succeed(true)
            compare(navigator.depth, 1)
        }

        function test_leavingThePageStopsPolling() {
            const ops = createTemporaryObject(fakeComponent, root)
            const page = makePage(ops)
            ops.calls[0].succeed(session(1))
            page.claim()
            const before = ops.released
            page.destroy()
            tryCompare(ops, "released", before + 2) // the settled start and the waiting claim
            compare(ops.calls.length, 2)
        }
    }
}
