import QtQuick
import Kestalunid

// The media viewer in the light theme after the download failed: the empty state.
Item {
    width: 1280
    height: 720
    Binding { target: Kilm; property: "theme"; value: Kilm.kilmTheme(false, Kilm.defaultAccent) }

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
            Qt.callLater(function () { p.failed("Не удалось загрузить изображение.") })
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
