import QtQuick
import QtTest
import Kestalunid
import "../../support/qml"

// The media viewer: loading, failure, the picture, saving once at a time, and opening in
// another application (never for a sealed file).
Item {
    id: root
    width: 900
    height: 700

    Component { id: fakeComponent; FakeOperations {} }
    Component { id: pageComponent; MediaViewerPage { anchors.fill: parent } }

    readonly property var plain: ({ url: "https://files.example.ru/a/photo.png", name: "photo.png", mimeType: "image/png", size: 68 })
    readonly property var sealed: ({ url: "https://files.example.ru/a/encrypted-f1.bin", name: "секрет.png", mimeType: "image/png",
                                     size: 68, encryption: { keyVersion: 1, fileId: "f1" } })

    // A 3 × 2 picture (a 24-bit BMP), as the download yields it.
    function pictureBytes() {
        const w = 3, h = 2, rowSize = 12 // rows padded to 4 bytes
        const size = 54 + rowSize * h
        const buffer = new ArrayBuffer(size)
        const view = new DataView(buffer)
        view.setUint8(0, 0x42); view.setUint8(1, 0x4D)
        view.setUint32(2, size, true); view.setUint32(10, 54, true)
        view.setUint32(14, 40, true); view.setInt32(18, w, true); view.setInt32(22, h, true)
        view.setUint16(26, 1, true); view.setUint16(28, 24, true); view.setUint32(34, rowSize * h, true)
        for (let i = 54; i < size; ++i)
            view.setUint8(i, 0x80)
        return buffer
    }

    TestCase {
        name: "MediaViewerPage"
        when: windowShown

        function makePage(ops, attachment, extra) {
            const properties = { operations: ops, attachment: attachment, chatId: "chat-1" }
            for (const key in (extra || {}))
                properties[key] = extra[key]
            const page = createTemporaryObject(pageComponent, root, properties)
            verify(page)
            return page
        }
        // Notices stay 2.3 s, so earlier tests may have left some: count those with the text.
        function noticesSaying(text) {
            const top = root.Window.window.contentItem
            let count = 0
            for (let i = 0; i < top.children.length; ++i)
                if (top.children[i].objectName === "kilmNotice" && top.children[i].text === text)
                    ++count
            return count
        }
        function closeSaveDialog(page) {
            const dialog = findChild(page, "saveDialog")
            if (dialog && dialog.visible)
                dialog.reject()
        }

        function test_loadsThenShowsThePicture() {
            const ops = createTemporaryObject(fakeComponent, root)
            const page = makePage(ops, root.plain)
            compare(ops.calls.length, 1)
            compare(ops.calls[0].operation, "downloadAttachmentBytes")
            compare(ops.calls[0].args.attachment.url, root.plain.url)
            compare(ops.calls[0].args.chatId, "chat-1")
            verify(findChild(page, "loadingRing").visible)
            compare(findChild(page, "title").text, "photo.png")
            ops.calls[0].succeed(root.pictureBytes())
            tryCompare(page, "phase", "ready")
            verify(!findChild(page, "loadingRing").visible)
            compare(findChild(page, "picture").pictureSize, Qt.size(3, 2))
        }

        function test_wheelZoomsAndDoubleClickReturns() {
            const ops = createTemporaryObject(fakeComponent, root)
            const page = makePage(ops, root.plain)
            ops.calls[0].succeed(root.pictureBytes())
            tryCompare(page, "phase", "ready")
            const area = findChild(page, "pictureArea")
            compare(area.zoom, 1)
            verify(!area.interactive, "nothing to pan at the fitted size")
            mouseWheel(area, area.width / 2, area.height / 2, 0, 240)
            verify(area.zoom > 1.2)
            verify(area.interactive)
            for (let i = 0; i < 40; ++i)
                mouseWheel(area, area.width / 2, area.height / 2, 0, 240)
            compare(area.zoom, 5, "at most five times")
            mouseDoubleClickSequence(area, area.width / 2, area.height / 2)
            compare(area.zoom, 1)
            mouseDoubleClickSequence(area, area.width / 2, area.height / 2)
            compare(area.zoom, 2.5)
            // dragging the zoomed picture pans it
            const before = area.contentX
            verify(before > 0 && before < area.contentWidth - area.width, "zoomed around the clicked point")
            const x = area.width / 2, y = area.height / 2
            mousePress(area, x, y)
            for (let step = 1; step <= 10; ++step)
                mouseMove(area, x - step * 20, y, 16)
            mouseRelease(area, x - 200, y)
            tryVerify(function () { return area.contentX > before })
        }

        function test_failureShowsTheEmptyState() {
            const ops = createTemporaryObject(fakeComponent, root)
            const page = makePage(ops, root.plain)
            ops.calls[0].fail("Не удалось загрузить голосовое сообщение.")
            compare(page.phase, "failed")
            const failure = findChild(page, "failure")
            verify(failure.visible)
            compare(failure.title, "Изображение недоступно")
            compare(failure.message, "Проверьте подключение и попробуйте снова.")
        }

        function test_bytesThatAreNoPictureFailToo() {
            const ops = createTemporaryObject(fakeComponent, root)
            const page = makePage(ops, root.plain)
            ops.calls[0].succeed(new ArrayBuffer(16))
            tryCompare(page, "phase", "failed")
        }

        function test_sharePressedTwiceSharesOnce() {
            const ops = createTemporaryObject(fakeComponent, root)
            const page = makePage(ops, root.plain)
            ops.calls[0].succeed(root.pictureBytes())
            const share = findChild(page, "shareButton")
            mouseClick(share)
            mouseClick(share)
            compare(ops.calls.length, 2, "one download for the share")
            verify(page.sharing)
            verify(!share.enabled)
            page._share()
            compare(ops.calls.length, 2)
            ops.calls[1].succeed(root.pictureBytes())
            const dialog = findChild(page, "saveDialog")
            tryVerify(function () { return dialog.visible })
            verify(String(dialog.selectedFile).endsWith("/photo.png"))
            mouseClick(share)
            compare(ops.calls.length, 2)
            dialog.reject()
            tryVerify(function () { return !page.sharing })
            verify(share.enabled)
        }

        function test_shareFailureIsANotice() {
            const ops = createTemporaryObject(fakeComponent, root)
            const page = makePage(ops, root.plain)
            const before = noticesSaying("Не удалось подготовить файл.")
            page._share()
            ops.calls[1].fail("Не удалось загрузить голосовое сообщение.")
            verify(!page.sharing)
            compare(noticesSaying("Не удалось подготовить файл."), before + 1)
        }

        function test_openExternallySealedGoesToShare() {
            const ops = createTemporaryObject(fakeComponent, root)
            const opened = []
            const page = makePage(ops, root.sealed, { openExternally: function (url) { opened.push(url); return true } })
            mouseClick(findChild(page, "openButton"))
            compare(opened.length, 0, "a sealed file never leaves as its URL")
            verify(page.sharing)
            compare(ops.calls.length, 2)
            compare(ops.calls[1].operation, "downloadAttachmentBytes")
            ops.calls[1].succeed(root.pictureBytes())
            tryVerify(function () { return findChild(page, "saveDialog").visible })
            verify(String(findChild(page, "saveDialog").selectedFile).endsWith("/секрет.png"))
            closeSaveDialog(page)
        }

        function test_openExternallyPlainOpensOnlyHttps() {
            const ops = createTemporaryObject(fakeComponent, root)
            const opened = []
            const opener = function (url) { opened.push(url); return true }
            const before = noticesSaying("Не удалось открыть изображение.")
            const page = makePage(ops, root.plain, { openExternally: opener })
            mouseClick(findChild(page, "openButton"))
            compare(opened, [root.plain.url])
            verify(!page.sharing)

            const local = makePage(ops, { url: "file:///etc/passwd", name: "passwd" }, { openExternally: opener })
            mouseClick(findChild(local, "openButton"))
            compare(opened.length, 1)
            compare(noticesSaying("Не удалось открыть изображение."), before + 1)

            const refused = makePage(ops, root.plain, { openExternally: function () { return false } })
            mouseClick(findChild(refused, "openButton"))
            compare(noticesSaying("Не удалось открыть изображение."), before + 2)
        }
    }
}
