import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// Asks before files go out: the title ("Отправить файл?" or "Отправить N файлов?") and a
// row per file with its kind's icon, name and size. "Отправить" closes with true, "Отмена"
// with false; dismissing sends nothing either.
BottomSheet {
    id: sheet
    objectName: "uploadConfirmSheet"
    property string title
    // [{name, sizeLabel, icon}]
    property var files: []
    closeName: "Отмена"

    Column {
        width: sheet.bodyWidth
        spacing: 6

        Text {
            x: 8
            height: 44
            verticalAlignment: Text.AlignVCenter
            text: sheet.title
            font: Kilm.kilmText(20, { weight: Font.Bold }).font
            color: Kilm.theme.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        ListView {
            id: list
            objectName: "uploadFileList"
            width: parent.width
            height: Math.min(contentHeight, 5 * 56)
            clip: true
            interactive: contentHeight > height
            model: sheet.files
            boundsBehavior: Flickable.StopAtBounds
            delegate: Item {
                required property var modelData
                width: ListView.view.width
                height: 56
                Accessible.role: Accessible.ListItem
                Accessible.name: modelData.name + ", " + modelData.sizeLabel
                Rectangle {
                    id: icon
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 40
                    height: 40
                    radius: 12
                    color: Kilm.alpha(Kilm.theme.accent, 0.14)
                    KilmIcon {
                        anchors.centerIn: parent
                        name: modelData.icon === "image" ? "photo-library" : modelData.icon === "video" ? "video" : "document"
                        size: 22
                        color: Kilm.theme.accent
                    }
                }
                Column {
                    anchors.left: icon.right
                    anchors.leftMargin: 12
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        width: parent.width
                        text: modelData.name
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                        font: Kilm.kilmText(15, { weight: Font.Medium }).font
                        color: Kilm.theme.onSurface
                    }
                    Text {
                        text: modelData.sizeLabel
                        font: Kilm.kilmText(12).font
                        color: Kilm.secondaryText
                    }
                }
            }
        }

        Item { width: 1; height: 8 }

        Row {
            width: parent.width
            spacing: 10
            KilmButton {
                objectName: "uploadCancel"
                width: (parent.width - 10) / 2
                outlined: true
                label: "Отмена"
                tapAction: function () { sheet.close(false) }
            }
            KilmButton {
                objectName: "uploadSend"
                width: (parent.width - 10) / 2
                label: "Отправить"
                tapAction: function () { sheet.close(true) }
                Component.onCompleted: forceActiveFocus()
            }
        }
    }
}
