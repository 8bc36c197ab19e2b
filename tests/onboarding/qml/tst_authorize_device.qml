import QtQuick
import QtQuick.Controls
import QtTest
import Kestalunid
import "../../support/qml"

// The approving device's side of QR login, driven without a camera: captures are fed to the
// page's scanner as the camera would report them.
Item {
    id: root
    width: 800
    height: 720

    Component { id: fakeComponent; FakeOperations {} }
    Component { id: pageComponent; AuthorizeDevicePage {} }
    Component { id: homeComponent; Item { objectName: "home" } }
    Component { id: navigatorComponent; PageNavigator { anchors.fill: parent } }

    readonly property string code: "kestalunid://device-login?id=qr_7&secret=s%2B7&from=tv"

    TestCase {
        name: "AuthorizeDevicePage"
        when: windowShown

        function dialogLayer() {
            return findChild(root.Window.window.contentItem, "kilmDialogLayer")
        }
        function cleanup() {
            const top = root.Window.window.contentItem
            for (let layer = findChild(top, "kilmDialogLayer"); layer; layer = findChild(top, "kilmDialogLayer"))
                { layer.objectName = ""; layer.destroy() }
            wait(0)
        }
        function openPage(ops) {
            const navigator = createTemporaryObject(navigatorComponent, root, { home: homeComponent })
            const page = navigator.openPage(navigator, pageComponent, { properties: { operations: ops } })
            verify(page)
            tryCompare(page.StackView, "status", StackView.Active) // in place, done sliding
            return { navigator: navigator, page: page }
        }
        // A button of the open dialog, once the row has placed its buttons side by side.
        function actionButton(text) {
            const row = findChild(dialogLayer(), "kilmDialogCard").actionRow
            const buttons = function () {
                return Array.prototype.filter.call(row.children, function (child) { return child.text !== undefined })
            }
            tryVerify(function () { const b = buttons(); return b.length === 2 && b[0].x !== b[1].x })
            return buttons().find(function (button) { return button.text === text }) || null
        }

        function test_withoutCameraTheMessageShowsAndThePageStaysUsable() {
            const ops = createTemporaryObject(fakeComponent, root)
            const opened = openPage(ops)
            verify(!opened.page.scanner.cameraAvailable)
            const problem = findChild(opened.page, "cameraProblem")
            verify(problem.visible)
            verify(problem.text.indexOf("Камера не найдена") === 0)
            mouseClick(findChild(opened.page, "backButton"))
            tryCompare(opened.navigator, "depth", 1)
        }

        function test_foreignCodeIsRefusedAndScanningGoesOn() {
            const ops = createTemporaryObject(fakeComponent, root)
            const page = openPage(ops).page
            page.scanner.detected(["https://kestalunid.example/device-login?id=1&secret=2"])
            compare(findChild(page, "scanError").text, "Это не QR-код входа Kestalunid.")
            verify(findChild(page, "scanError").visible)
            verify(!page.scanner.processing)
            compare(ops.calls.length, 0)
        }

        function test_inspectConfirmApprove() {
            const ops = createTemporaryObject(fakeComponent, root)
            const opened = openPage(ops)
            const page = opened.page
            page.scanner.detected([root.code])
            verify(page.scanner.processing)
            compare(ops.calls.length, 1)
            compare(ops.calls[0].path, "/auth/qr/inspect")
            compare(JSON.stringify(ops.calls[0].body), JSON.stringify({ id: "qr_7", secret: "s+7" }))
            page.scanner.detected([root.code]) // dropped while processing
            compare(ops.calls.length, 1)

            ops.calls[0].succeed({ deviceName: "Kestalunid windows", platform: "windows" })
            tryVerify(function () { return dialogLayer() !== null })
            compare(dialogLayer().title, "Разрешить вход?")
            compare(dialogLayer().icon, "devices")
            compare(dialogLayer().message, "Устройство: Kestalunid windows\nПлатформа: windows\n\n"
                    + "Подтверждайте только свой экран. QR-код нельзя отправлять другим людям.")
            mouseClick(actionButton("Разрешить"))
            tryVerify(function () { return ops.calls.length === 2 })
            compare(ops.calls[1].path, "/auth/qr/approve")
            compare(JSON.stringify(ops.calls[1].body), JSON.stringify({ id: "qr_7", secret: "s+7" }))
            ops.calls[1].succeed(undefined)
            tryCompare(opened.navigator, "depth", 1)
            const notice = findChild(root.Window.window.contentItem, "kilmNotice")
            verify(notice, "the notice shows over the page below")
            compare(notice.text, "Новое устройство авторизовано")
        }

        function test_cancelResumesScanningAndTheSameCodeAsksAgain() {
            const ops = createTemporaryObject(fakeComponent, root)
            const page = openPage(ops).page
            page.scanner.detected([root.code])
            ops.calls[0].succeed({ deviceName: "Ноутбук", platform: "linux" })
            tryVerify(function () { return dialogLayer() !== null })
            mouseClick(actionButton("Отмена"))
            tryVerify(function () { return !page.scanner.processing })
            tryVerify(function () { return dialogLayer() === null })
            page.scanner.detected([root.code])
            compare(ops.calls.length, 2)
            compare(ops.calls[1].path, "/auth/qr/inspect")
            ops.calls[1].succeed({ deviceName: "Ноутбук", platform: "linux" })
            tryVerify(function () { return dialogLayer() !== null })
            dialogLayer().close(undefined) // dismissed: like a refusal
            tryVerify(function () { return !page.scanner.processing })
            compare(ops.calls.length, 2)
        }

        function test_failuresShowTheirTextAndScanningResumes() {
            const ops = createTemporaryObject(fakeComponent, root)
            const page = openPage(ops).page
            page.scanner.detected([root.code])
            ops.calls[0].fail("QR-код устарел. Создайте новый.")
            compare(findChild(page, "scanError").text, "QR-код устарел. Создайте новый.")
            verify(!page.scanner.processing)

            page.scanner.detected([root.code])
            ops.calls[1].succeed({ deviceName: "ТВ", platform: "web" })
            tryVerify(function () { return dialogLayer() !== null })
            mouseClick(actionButton("Разрешить"))
            tryVerify(function () { return ops.calls.length === 3 })
            ops.calls[2].fail("Этот вход уже подтверждён другим аккаунтом.")
            compare(findChild(page, "scanError").text, "Этот вход уже подтверждён другим аккаунтом.")
            verify(!page.scanner.processing)
        }
    }
}
