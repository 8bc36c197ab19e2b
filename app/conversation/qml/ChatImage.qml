import QtQuick
import Kestalunid

// The picture of an image message, at most `maxSide` on each side, cut to a rounded box that
// it covers. While it loads: a box with a spinner (the picture's own size when known, else
// 180 × 140); when it cannot be shown: the broken-picture box. A click, Enter or Space runs
// `tapAction`.
FocusScope {
    id: image
    objectName: "chatImage"
    property QtObject appState: null
    property string chatId
    // The message map (or the attachment map: url, name, mimeType, sealed…).
    property var attachment: ({})
    property int imageWidth: 0
    property int imageHeight: 0
    property real maxSide: 320
    property var tapAction: null
    property color tint: Kilm.secondaryText
    readonly property string url: attachment && attachment.attachmentUrl !== undefined ? String(attachment.attachmentUrl)
                                : attachment && attachment.url ? String(attachment.url) : ""
    // "loading", "ready" or "broken".
    readonly property string status: url === "" ? "broken" : picture.status
    readonly property bool knownSize: imageWidth > 0 && imageHeight > 0
    readonly property real fit: knownSize ? Math.min(maxSide / imageWidth, maxSide / imageHeight, 1) : 1
    readonly property real pictureWidth: knownSize ? Math.max(120, Math.round(imageWidth * fit)) : 260
    readonly property real pictureHeight: knownSize ? Math.max(90, Math.round(imageHeight * fit)) : 200

    implicitWidth: status === "broken" ? 180 : status === "ready" || knownSize ? pictureWidth : 180
    implicitHeight: status === "broken" ? 100 : status === "ready" || knownSize ? pictureHeight : 140
    width: implicitWidth
    height: implicitHeight
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: status === "broken" ? "Изображение недоступно" : "Изображение"
    Accessible.onPressAction: open()

    function open() {
        if (typeof tapAction === "function")
            tapAction()
    }
    Keys.onReturnPressed: open()
    Keys.onEnterPressed: open()
    Keys.onSpacePressed: open()

    ChatPicture {
        id: picture
        objectName: "chatPicture"
        width: image.pictureWidth
        height: image.pictureHeight
        visible: image.status === "ready"
        radius: 10
        appState: image.appState
        chatId: image.chatId
        attachment: image.url !== "" ? image.attachment : ({})
    }
    Rectangle {
        objectName: "imageLoading"
        anchors.fill: parent
        visible: image.status === "loading"
        radius: 10
        color: Qt.rgba(0, 0, 0, 0.10)
        KilmSpinner {
            anchors.centerIn: parent
            width: 26
            height: 26
            color: image.tint
        }
    }
    BrokenChatImage {
        objectName: "imageBroken"
        anchors.fill: parent
        visible: image.status === "broken"
        tint: image.tint
    }
    FocusRing { control: image; cornerRadius: 10; visible: image.activeFocus }
    TapHandler { onTapped: image.open() }
    HoverHandler { cursorShape: image.status === "ready" ? Qt.PointingHandCursor : Qt.ArrowCursor }
}
