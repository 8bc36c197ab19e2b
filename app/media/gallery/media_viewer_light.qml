import QtQuick
import Kestalunid

// The media viewer showing a picture, in the light theme.
Item {
    id: scene
    width: 1280
    height: 720
    Binding { target: Kilm; property: "theme"; value: Kilm.kilmTheme(false, Kilm.defaultAccent) }

    // A 640 × 400 picture (a 24-bit BMP) with a gradient and a sun, made here.
    function pictureBytes() {
        const w = 640, h = 400
        const rowSize = w * 3
        const size = 54 + rowSize * h
        const buffer = new ArrayBuffer(size)
        const view = new DataView(buffer)
        view.setUint8(0, 0x42); view.setUint8(1, 0x4D)
        view.setUint32(2, size, true); view.setUint32(10, 54, true)
        view.setUint32(14, 40, true); view.setInt32(18, w, true); view.setInt32(22, h, true)
        view.setUint16(26, 1, true); view.setUint16(28, 24, true); view.setUint32(34, rowSize * h, true)
        for (let y = 0; y < h; ++y) {
            const top = h - 1 - y
            for (let x = 0; x < w; ++x) {
                const o = 54 + y * rowSize + x * 3
                const sun = (x - 460) * (x - 460) + (top - 130) * (top - 130) < 60 * 60
                const sea = top > 250
                const r = sun ? 255 : sea ? 20 : 240 - top / 2
                const g = sun ? 214 : sea ? 90 + top / 8 : 140 - top / 4
                const b = sun ? 90 : sea ? 160 : 120 + top / 3
                view.setUint8(o, b); view.setUint8(o + 1, g); view.setUint8(o + 2, r)
            }
        }
        return buffer
    }

    QtObject {
        id: fakeOperations
        readonly property Component pending: Component {
            QtObject {
                signal succeeded(var result)
                signal failed(string message)
            }
        }
        function downloadAttachmentBytes(owner, attachment, chatId) {
            const p = pending.createObject(owner)
            Qt.callLater(function () {
                p.succeeded(scene.pictureBytes())
            })
            return p
        }
    }

    MediaViewerPage {
        anchors.fill: parent
        operations: fakeOperations
        chatId: "chat-1"
        attachment: ({ url: "https://127.0.0.1:8443/files/закат.bmp", name: "Закат над морем, Сочи 2026.bmp",
                       mimeType: "image/bmp", size: 768054 })
    }
}
