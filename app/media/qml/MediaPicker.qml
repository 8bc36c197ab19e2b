import QtQuick
import QtQuick.Dialogs
import Kestalunid

// Where an image comes from and the picking itself; a screen that picks images holds one
// (`MediaPicker { id: picker }`). Both operations return promises: chooseMediaSource
// settles with the source ("gallery", "camera" or "file") or null (dismissed);
// pickImage with a PickedMedia (name, extension, url, size(), readBytes(owner)) or null
// (cancelled), and fails with a message the caller shows.
QtObject {
    id: picker

    // options: { camera: false, title: "Добавить вложение" }
    function chooseMediaSource(context, options) {
        const o = options || {}
        const layer = Kilm.topItemOf(context)
        if (!sheetComponent)
            sheetComponent = Kilm.component("MediaSourceSheet")
        return new Promise(function (resolve) {
            const sheet = layer ? sheetComponent.createObject(layer, {
                camera: o.camera === true,
                title: o.title !== undefined ? o.title : "Добавить вложение"
            }) : null
            if (!sheet) {
                resolve(null)
                return
            }
            sheet.finished.connect(function (source) {
                resolve(source)
                sheet.destroy()
            })
            sheet.open()
        })
    }

    // The picked image is owned by `context` (it goes away with the screen that asked).
    function pickImage(context, source) {
        if (source === "camera")
            return takePhoto(context)
        return new Promise(function (resolve, reject) {
            const fromGallery = source === "gallery"
            const properties = {
                title: fromGallery ? "Фото из галереи" : "Выбрать файл",
                nameFilters: [MediaSupport.imageNameFilter]
            }
            // the desktop's "gallery" is the user's pictures folder
            if (fromGallery)
                properties.currentFolder = MediaSupport.picturesFolder()
            const dialog = fileDialogComponent.createObject(Kilm.topItemOf(context), properties)
            picker.openDialog = dialog
            if (!dialog) {
                reject(new Error("Не удалось открыть окно выбора файла."))
                return
            }
            dialog.accepted.connect(function () {
                const file = dialog.selectedFile
                picker.openDialog = null
                dialog.destroy()
                if (!file || String(file).length === 0) {
                    resolve(null)
                    return
                }
                resolve(fromGallery ? MediaSupport.fromImagePicker(file, context)
                                    : MediaSupport.fromFileDialog(file, context))
            })
            dialog.rejected.connect(function () {
                picker.openDialog = null
                dialog.destroy()
                resolve(null)
            })
            dialog.open()
        })
    }

    // One photo from the camera through Qt Multimedia, when a camera exists.
    function takePhoto(context) {
        return new Promise(function (resolve, reject) {
            if (!cameraComponent)
                cameraComponent = Kilm.component("CameraCaptureLayer")
            const layer = cameraComponent.status === Component.Ready
                ? cameraComponent.createObject(Kilm.topItemOf(context), { file: MediaSupport.cameraPhotoFile() })
                : null
            if (!layer) {
                reject(new Error("Камера недоступна на этом компьютере. Выберите фото из галереи или файл."))
                return
            }
            layer.finished.connect(function (file, message) {
                layer.destroy()
                if (message.length > 0)
                    reject(new Error(message))
                else
                    resolve(String(file).length > 0 ? MediaSupport.fromImagePicker(file, context) : null)
            })
            layer.start()
        })
    }

    // The file dialog while it is open.
    property QtObject openDialog: null
    property Component sheetComponent: null
    property Component cameraComponent: null
    property Component fileDialogComponent: Component {
        KilmFileDialog {
            fileMode: FileDialog.OpenFile
        }
    }
}
