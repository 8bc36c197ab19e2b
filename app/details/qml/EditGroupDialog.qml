import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// Changes a group's picture, name and description. The picture row opens the file picker for
// images; a picture over the size limit is refused with a notice. "Сохранить" closes with
// { name, description, picture, pictureName } (picture: the chosen file, or "" to keep the
// current one), "Отмена" with false; a click outside or Escape with nothing.
FloatingLayer {
    id: dialog
    objectName: "editGroupDialog"
    property string title
    property var avatarUrl: null
    property string description
    // Checks a picked picture's size: a function of the byte count giving a refusal or "".
    property var pictureRefusal: null
    property url picture: ""
    property string pictureName: ""
    // Where the picture comes from: the file dialog, unless a test hands in a stand-in (an
    // object whose pickImage(context, source) gives a promise of a PickedMedia or null).
    property QtObject picker: MediaPicker {}

    barrierOpacity: 0.62
    closeName: "Закрыть изменение группы"
    duration: 190
    fromScale: 0.96
    origin: Item.Center

    function save() {
        close({ name: nameField.text, description: descriptionField.text,
                picture: String(dialog.picture), pictureName: dialog.pictureName })
    }

    function choosePicture() {
        dialog.picker.pickImage(dialog, "gallery").then(function (picked) {
            if (!picked)
                return
            const refusal = typeof dialog.pictureRefusal === "function" ? dialog.pictureRefusal(picked.size()) : ""
            if (refusal) {
                Kilm.notice(dialog, refusal)
                return
            }
            dialog.picture = picked.url
            dialog.pictureName = picked.name
        }, function (error) {
            Kilm.notice(dialog, error && error.message ? error.message : String(error))
        })
    }

    MouseArea { x: card.x; y: card.y; width: card.width; height: card.height }

    Rectangle {
        id: card
        objectName: "editGroupCard"
        width: Math.min(420, dialog.width - 36)
        height: body.implicitHeight + 40
        x: (dialog.width - width) / 2
        y: (dialog.height - height) / 2
        radius: 20
        color: Kilm.theme.surface
        border.width: 1
        border.color: Kilm.theme.divider
        Accessible.role: Accessible.Dialog
        Accessible.name: "Изменить группу"

        Column {
            id: body
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 14

            Text {
                text: "Изменить группу"
                font: Kilm.kilmText(19, { weight: Font.Bold }).font
                color: Kilm.theme.onSurface
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            AbstractButton {
                id: pictureRow
                objectName: "editGroupPicture"
                width: parent.width
                height: 58
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                text: pictureLabel.text
                Accessible.role: Accessible.Button
                Accessible.name: "Изменить аватар"
                onClicked: dialog.choosePicture()
                Keys.onReturnPressed: dialog.choosePicture()
                Keys.onEnterPressed: dialog.choosePicture()
                background: Rectangle {
                    radius: 12
                    color: pictureRow.hovered ? Kilm.theme.hover : "transparent"
                    FocusRing { control: pictureRow; cornerRadius: 12 }
                }
                contentItem: Item {
                    UserAvatar {
                        id: avatar
                        x: 4
                        anchors.verticalCenter: parent.verticalCenter
                        name: dialog.title
                        avatarUrl: dialog.pictureName !== "" ? null : dialog.avatarUrl
                        radiusSize: 23
                    }
                    Text {
                        id: pictureLabel
                        objectName: "editGroupPictureName"
                        anchors.left: avatar.right
                        anchors.leftMargin: 14
                        anchors.right: camera.left
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: dialog.pictureName !== "" ? dialog.pictureName : "Изменить аватар"
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                        font: Kilm.kilmText(15, { weight: Font.Medium }).font
                        color: Kilm.theme.onSurface
                    }
                    KilmIcon {
                        id: camera
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        name: "camera"
                        size: 22
                        color: Kilm.theme.accent
                    }
                }
            }

            KilmField {
                id: nameField
                objectName: "editGroupName"
                width: parent.width
                label: "Название"
                text: dialog.title
                maximumLength: 100
            }
            KilmField {
                id: descriptionField
                objectName: "editGroupDescription"
                width: parent.width
                label: "Описание"
                lines: 3
                maximumLength: 500
                text: dialog.description
            }

            Row {
                width: parent.width
                spacing: 10
                KilmButton {
                    objectName: "editGroupCancel"
                    width: (parent.width - 10) / 2
                    outlined: true
                    label: "Отмена"
                    tapAction: function () { dialog.close(false) }
                }
                KilmButton {
                    objectName: "editGroupSave"
                    width: (parent.width - 10) / 2
                    label: "Сохранить"
                    tapAction: dialog.save
                }
            }
        }
    }
}
