import QtQuick
import Kestalunid

// Choosing and uploading a profile photo (registration and profile editing): the source
// sheet, the picker, the 10 MB limit, the type from the extension, then the upload at once.
// Saving the profile later only sends the resulting URL.
QtObject {
    id: chooser
    // The screen that asked: owns the sheet, the picked file and the upload.
    property Item owner: null
    property QtObject operations: null
    property bool uploading: false
    property var avatarUrl: null
    // A new picture has been uploaded.
    property bool changed: false
    signal failed(string message)
    property MediaPicker picker: MediaPicker {}

    // Outlives the object: the asynchronous steps check it before touching anything.
    property var lifetime: ({ alive: true })
    Component.onDestruction: lifetime.alive = false

    function ops() {
        return operations ? operations : Program.operations
    }

    function chooseAvatar() {
        if (uploading || !owner)
            return
        const life = lifetime
        picker.chooseMediaSource(owner, { camera: true, title: "Фото профиля" }).then(function (source) {
            if (!source || !life.alive)
                return null
            return picker.pickImage(owner, source)
        }).then(function (picked) {
            if (!picked || !life.alive)
                return
            upload(picked)
        }).catch(function (error) {
            if (life.alive)
                failed(error && error.message ? error.message : String(error))
        })
    }

    // A picked image (PickedMedia): checked, then uploaded.
    function upload(picked) {
        const tooLarge = MediaSupport.avatarSizeError(picked.size())
        if (tooLarge.length > 0) {
            failed(tooLarge)
            return
        }
        uploading = true
        const op = ops().uploadAttachment(owner, picked.url, MediaSupport.avatarMimeType(picked.extension), picked.name)
        op.succeeded.connect(function (attachment) {
            avatarUrl = attachment.url
            changed = true
        })
        op.failed.connect(function (message) { failed(message) })
        op.finished.connect(function () { uploading = false })
    }
}
