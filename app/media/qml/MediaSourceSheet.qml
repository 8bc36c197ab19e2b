import QtQuick
import Kestalunid

// The modal bottom sheet of chooseMediaSource: a 72 % black barrier (tap or Escape: no
// choice) and a card with a grab bar, the title and one row per source.
Item {
    id: sheet
    objectName: "mediaSourceSheet"
    property string title: "Добавить вложение"
    property bool camera: false
    property bool closing: false
    signal finished(var source)

    anchors.fill: parent
    z: 900000
    readonly property int motion: KilmPlatform.motionAllowed(sheet) ? 200 : 0

    function open() {
        forceActiveFocus()
        opening.start()
    }

    function close(source) {
        if (closing)
            return
        closing = true
        closingAnimation.source = source
        closingAnimation.start()
    }

    Keys.onEscapePressed: close(null)

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.72)
        opacity: card.opacity
        Accessible.role: Accessible.Button
        Accessible.name: "Закрыть"
        MouseArea {
            anchors.fill: parent
            onClicked: sheet.close(null)
        }
    }

    Rectangle {
        id: card
        objectName: "mediaSourceCard"
        property real offset: 24
        width: Math.min(520, sheet.width - 24)
        height: rows.height + 24
        x: (sheet.width - width) / 2
        y: sheet.height - height - 12 + offset
        radius: 20
        color: Kilm.theme.surface
        border.width: 1
        border.color: Kilm.theme.divider
        opacity: 0
        MouseArea { anchors.fill: parent } // taps on the card stay on the card

        Column {
            id: rows
            x: 12
            y: 10
            width: card.width - 24
            spacing: 2
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 36
                height: 4
                radius: 2
                color: Kilm.alpha(Kilm.theme.onSurface, 0.18)
            }
            Text {
                objectName: "mediaSourceTitle"
                width: parent.width
                leftPadding: 10
                topPadding: 12
                bottomPadding: 10
                text: sheet.title
                font: Kilm.kilmText(17, { weight: Font.Bold }).font
                color: Kilm.theme.onSurface
            }
            MediaSourceTile {
                objectName: "source_gallery"
                icon: "photo-library"
                title: "Фото из галереи"
                subtitle: "Выбрать изображение из медиатеки"
                tapAction: function () { sheet.close("gallery") }
            }
            MediaSourceTile {
                objectName: "source_camera"
                visible: sheet.camera
                icon: "camera"
                title: "Снять фото"
                subtitle: "Открыть камеру"
                tapAction: function () { sheet.close("camera") }
            }
            MediaSourceTile {
                objectName: "source_file"
                icon: "folder"
                title: "Выбрать файл"
                subtitle: "Открыть приложение «Файлы»"
                tapAction: function () { sheet.close("file") }
            }
        }
    }

    ParallelAnimation {
        id: opening
        NumberAnimation { target: card; property: "opacity"; from: 0; to: 1; duration: sheet.motion; easing.type: Easing.OutCubic }
        NumberAnimation { target: card; property: "offset"; from: 24; to: 0; duration: sheet.motion; easing.type: Easing.OutCubic }
    }

    SequentialAnimation {
        id: closingAnimation
        property var source: null
        ParallelAnimation {
            NumberAnimation { target: card; property: "opacity"; to: 0; duration: sheet.motion * 0.8; easing.type: Easing.InCubic }
            NumberAnimation { target: card; property: "offset"; to: 24; duration: sheet.motion * 0.8; easing.type: Easing.InCubic }
        }
        ScriptAction { script: sheet.finished(closingAnimation.source) }
    }
}
