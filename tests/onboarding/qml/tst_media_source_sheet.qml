import QtQuick
import QtTest
import Kestalunid

// The source sheet: two rows without the camera, three with it (camera in the middle); a
// row settles the choice, the barrier and Escape settle nothing.
Item {
    id: scene
    width: 800
    height: 600

    MediaPicker { id: picker }

    TestCase {
        name: "MediaSourceSheet"
        when: windowShown

        function openSheet(options) {
            let settled = { done: false, value: undefined }
            picker.chooseMediaSource(scene, options).then(function (source) {
                settled.done = true
                settled.value = source
            })
            const sheet = findChild(Kilm.topItemOf(scene), "mediaSourceSheet")
            verify(sheet)
            return { sheet: sheet, settled: settled }
        }

        function visibleRows(sheet) {
            const names = []
            for (const name of ["source_gallery", "source_camera", "source_file"]) {
                const row = findChild(sheet, name)
                if (row && row.visible)
                    names.push(name)
            }
            return names
        }

        function test_rowsAndTitle() {
            const plain = openSheet({})
            compare(visibleRows(plain.sheet), ["source_gallery", "source_file"])
            compare(findChild(plain.sheet, "mediaSourceTitle").text, "Добавить вложение")
            plain.sheet.close(null)
            tryVerify(function () { return plain.settled.done })

            const withCamera = openSheet({ camera: true, title: "Фото профиля" })
            compare(visibleRows(withCamera.sheet), ["source_gallery", "source_camera", "source_file"])
            const gallery = findChild(withCamera.sheet, "source_gallery")
            const camera = findChild(withCamera.sheet, "source_camera")
            const file = findChild(withCamera.sheet, "source_file")
            verify(gallery.y < camera.y && camera.y < file.y)
            compare(findChild(withCamera.sheet, "mediaSourceTitle").text, "Фото профиля")
            withCamera.sheet.close(null)
            tryVerify(function () { return withCamera.settled.done })
        }

        function test_rowClickChoosesSource() {
            const opened = openSheet({ camera: true })
            wait(250) // the card has slid in
            mouseClick(findChild(opened.sheet, "source_camera"))
            tryVerify(function () { return opened.settled.done })
            compare(opened.settled.value, "camera")
        }

        function test_barrierAndEscapeChooseNothing() {
            const tapped = openSheet({})
            mouseClick(scene, 10, 10)
            tryVerify(function () { return tapped.settled.done })
            compare(tapped.settled.value, null)

            const escaped = openSheet({})
            keyClick(Qt.Key_Escape)
            tryVerify(function () { return escaped.settled.done })
            compare(escaped.settled.value, null)
        }
    }
}
