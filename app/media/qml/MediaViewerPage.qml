import QtQuick
import QtQuick.Dialogs
import Kestalunid

// A picture attachment over the whole window: zoom (wheel, pinch, double click) and pan,
// saving it to a file, and opening it in another application.
Item {
    id: page
    objectName: "MediaViewerPage"
    readonly property Item initialFocusItem: topBar.backButton
    // The client's operations; tests and the gallery hand in their own.
    property QtObject operations: Program.operations
    property string chatId
    // The message attachment ({url, name, mimeType, size, encryption, …}).
    property var attachment: ({})
    property bool sharing: false
    // "loading", "ready" or "failed".
    property string phase: "loading"
    // Hands an https URL to the system; tests put their own here.
    property var openExternally: function (url) { return Qt.openUrlExternally(url) }
    readonly property bool sealed: !!(attachment && attachment.encryption)
    // Plain JavaScript state that outlives the page: answers arriving later see it is gone.
    readonly property var life: ({ alive: true })
    property var shareBytes: null

    property bool completed: false
    Component.onCompleted: { completed = true; _downloadBytes() }
    Component.onDestruction: life.alive = false
    onAttachmentChanged: if (completed) _downloadBytes()

    // The bytes to show; the client keeps opened sealed files, so asking again is cheap.
    function _downloadBytes() {
        phase = "loading"
        picture.bytes = new ArrayBuffer(0)
        const life = page.life
        const pending = operations.downloadAttachmentBytes(page, attachment, chatId)
        pending.succeeded.connect(function (bytes) {
            if (!life.alive)
                return
            picture.bytes = bytes
        })
        pending.failed.connect(function () {
            if (life.alive)
                page.phase = "failed"
        })
    }

    function _openExternal() {
        if (sealed) {
            // another application could not read the sealed file
            _share()
            return
        }
        const url = attachment && attachment.url ? String(attachment.url) : ""
        if (!MediaFiles.canOpenExternally(url) || openExternally(url) !== true)
            Kilm.notice(page, "Не удалось открыть изображение.")
    }

    // Saves the picture where the user chooses (the desktop has no share sheet); one at a time.
    function _share() {
        if (sharing)
            return
        sharing = true
        const life = page.life
        const pending = operations.downloadAttachmentBytes(page, attachment, chatId)
        pending.succeeded.connect(function (bytes) {
            if (!life.alive)
                return
            page.shareBytes = bytes
            saveDialog.selectedFile = MediaFiles.suggestedSaveTarget(attachment && attachment.name ? String(attachment.name) : "")
            saveDialog.open()
        })
        pending.failed.connect(function () {
            if (!life.alive)
                return
            Kilm.notice(page, "Не удалось подготовить файл.")
            page.sharing = false
        })
    }

    function finishShare(target) {
        if (target && !MediaFiles.save(target, shareBytes))
            Kilm.notice(page, "Не удалось подготовить файл.")
        shareBytes = null
        sharing = false
    }

    KilmFileDialog {
        id: saveDialog
        objectName: "saveDialog"
        title: "Сохранить изображение"
        fileMode: FileDialog.SaveFile
        onAccepted: page.finishShare(selectedFile)
        onRejected: page.finishShare(null)
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    Flickable {
        id: flick
        objectName: "pictureArea"
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        contentWidth: width
        contentHeight: height
        boundsBehavior: Flickable.StopAtBounds
        interactive: zoom > 1
        visible: page.phase !== "failed"
        readonly property real zoom: width > 0 ? contentWidth / width : 1

        function zoomTo(factor, center) {
            const z = Math.max(1, Math.min(5, factor))
            resizeContent(width * z, height * z, center)
            // at once, not animated: the next zoom starts from a place inside the picture
            contentX = Math.max(0, Math.min(contentX, contentWidth - width))
            contentY = Math.max(0, Math.min(contentY, contentHeight - height))
        }

        DecodedPicture {
            id: picture
            objectName: "picture"
            width: flick.contentWidth
            height: flick.contentHeight
            onStatusChanged: {
                if (status === DecodedPicture.Ready)
                    page.phase = "ready"
                else if (status === DecodedPicture.Error)
                    page.phase = "failed"
            }
            Accessible.role: Accessible.Graphic
            Accessible.name: page.attachment && page.attachment.name ? page.attachment.name : "Изображение"

            // A double click zooms in at that point, or back to the fitted size.
            MouseArea {
                anchors.fill: parent
                onDoubleClicked: function (mouse) {
                    flick.zoomTo(flick.zoom > 1 ? 1 : 2.5, Qt.point(mouse.x, mouse.y))
                }
            }
        }

        PinchHandler {
            target: null
            property real startZoom: 1
            onActiveChanged: if (active) startZoom = flick.zoom
            onActiveScaleChanged: flick.zoomTo(startZoom * activeScale, Qt.point(centroid.position.x + flick.contentX,
                                                                                    centroid.position.y + flick.contentY))
        }
        WheelHandler {
            target: null
            onWheel: function (event) {
                const step = Math.pow(1.15, event.angleDelta.y / 120)
                flick.zoomTo(flick.zoom * step, Qt.point(event.x + flick.contentX, event.y + flick.contentY))
            }
        }
    }

    KilmSpinner {
        objectName: "loadingRing"
        anchors.centerIn: flick
        width: 36
        height: 36
        stroke: 3
        color: "white"
        visible: page.phase === "loading"
    }

    Item {
        anchors.fill: flick
        visible: page.phase === "failed"
        EmptyState {
            objectName: "failure"
            icon: "broken-image"
            title: "Изображение недоступно"
            // the viewer is black in both themes
            titleColor: Kilm.primaryText
            message: "Проверьте подключение и попробуйте снова."
        }
    }

    KilmTopBar {
        id: topBar
        width: parent.width
        color: "black"
        title: page.attachment && page.attachment.name ? page.attachment.name : ""
        titleStyle: Kilm.kilmText(16, { weight: Font.DemiBold, color: "white" })
        backIconColor: "white"
        backAction: function () {
            const navigator = Kilm.findNavigator(page)
            if (navigator)
                navigator.close()
        }
        ViewerButton {
            objectName: "shareButton"
            iconName: "share"
            label: "Сохранить или поделиться"
            busy: page.sharing
            enabled: !page.sharing
            onTriggered: page._share()
        }
        ViewerButton {
            objectName: "openButton"
            iconName: "open-in-new"
            label: "Открыть в другом приложении"
            onTriggered: page._openExternal()
        }
    }
}
