import QtQuick
import QtMultimedia
import Kestalunid

// Takes one photo: the camera's picture over the window with "Снять" and "Отмена". Ends with
// `finished(file, "")` after a photo, `finished("", "")` when cancelled and
// `finished("", message)` when there is no camera or it fails.
Rectangle {
    id: layer
    objectName: "cameraCaptureLayer"
    property url file
    property bool done: false
    signal finished(url file, string message)

    anchors.fill: parent
    z: 900000
    color: "black"

    function start() {
        forceActiveFocus()
        if (devices.videoInputs.length === 0) {
            end("", "Камера не найдена. Подключите камеру или выберите фото из галереи или файл.")
            return
        }
        camera.start()
    }

    function end(photo, message) {
        if (done)
            return
        done = true
        camera.stop()
        Qt.callLater(function () { layer.finished(photo, message) })
    }

    Keys.onEscapePressed: end("", "")

    MediaDevices { id: devices }

    CaptureSession {
        camera: Camera {
            id: camera
            onErrorOccurred: function (error, errorString) {
                layer.end("", "Не удалось включить камеру: " + errorString)
            }
        }
        imageCapture: ImageCapture {
            id: capture
            onImageSaved: function (requestId, path) { layer.end(MediaSupport.fileUrl(path), "") }
            onErrorOccurred: function (requestId, error, message) {
                layer.end("", "Не удалось сделать снимок: " + message)
            }
        }
        videoOutput: preview
    }

    VideoOutput {
        id: preview
        anchors.fill: parent
        fillMode: VideoOutput.PreserveAspectFit
    }

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 28
        spacing: 16
        Item {
            width: 160
            height: 48
            KilmButton {
                objectName: "captureButton"
                width: parent.width
                label: "Снять"
                tapAction: capture.readyForCapture ? function () { capture.captureToFile(MediaSupport.localPath(layer.file)) } : null
            }
        }
        Item {
            width: 160
            height: 48
            KilmButton {
                objectName: "cancelCaptureButton"
                width: parent.width
                label: "Отмена"
                tapAction: function () { layer.end("", "") }
            }
        }
    }
}
