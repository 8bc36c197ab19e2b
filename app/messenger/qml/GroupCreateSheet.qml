import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// A new group: its name, an optional description and picture, and members chosen from the
// contacts or from a user search. Closes with the new chat (the messenger opens it), or
// without a value when closed. The picture is only named here, never shown.
BottomSheet {
    id: sheet
    objectName: "GroupCreateSheet"
    property QtObject appState: null
    // Program.operations unless a test hands in a stand-in.
    property QtObject operations: null
    readonly property alias flow: flow
    // Where the picture comes from: the file dialog, unless a test hands in a stand-in (an
    // object whose pickImage(context, source) gives a promise of a PickedMedia or null).
    property QtObject picker: MediaPicker {}
    readonly property alias searchField: memberSearch
    readonly property alias nameField: nameField
    readonly property Item initialFocusItem: nameField.input
    heightFraction: 0.9
    closeName: "Закрыть"

    function dismiss() { close(undefined) }
    // Closing stops the member search; a group still being made is not opened.
    onClosingChanged: if (closing) flow.finder.stop()
    Component.onCompleted: Qt.callLater(function () {
        if (sheet && !sheet.closing)
            nameField.input.forceActiveFocus()
    })

    function choosePicture() {
        sheet.picker.pickImage(sheet, "file").then(function (picked) {
            if (picked && sheet && !sheet.closing)
                flow.choosePicture(picked.url, picked.name, picked.size())
        }).catch(function (error) {
            if (sheet)
                Kilm.notice(sheet, error && error.message ? error.message : String(error))
        })
    }

    GroupCreateFlow {
        id: flow
        appState: sheet.appState
        operations: sheet.operations ? sheet.operations : Program.operations
        name: nameField.text
        description: descriptionField.text
        onCreated: function (chat) {
            if (!sheet.closing)
                sheet.close(chat)
        }
        onNotice: function (text) { Kilm.notice(sheet, text) }
    }

    Item {
        width: sheet.bodyWidth
        height: sheet.availableHeight

        Column {
            id: form
            width: parent.width
            spacing: 10

            Item {
                width: parent.width
                height: 44
                Text {
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Новая группа"
                    font: Kilm.kilmText(20, { weight: Font.Bold }).font
                    color: Kilm.theme.onSurface
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                KilmRoundButton {
                    objectName: "sheetClose"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    diameter: 40
                    iconName: "close"
                    label: "Закрыть"
                    onTriggered: sheet.dismiss()
                }
            }

            AbstractButton {
                id: pictureRow
                objectName: "groupPictureRow"
                width: parent.width
                implicitHeight: 62
                focusPolicy: Qt.StrongFocus
                hoverEnabled: true
                text: flow.hasPicture ? flow.pictureName : "Добавить аватар группы"
                Accessible.role: Accessible.Button
                Accessible.name: text
                onClicked: sheet.choosePicture()
                Keys.onReturnPressed: sheet.choosePicture()
                Keys.onEnterPressed: sheet.choosePicture()
                background: Rectangle {
                    radius: 12
                    color: pictureRow.hovered ? Kilm.theme.hover : "transparent"
                    FocusRing { control: pictureRow; cornerRadius: 12; anchors.margins: 1 }
                }
                contentItem: Item {
                    UserAvatar {
                        id: groupAvatar
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        name: nameField.text.length > 0 ? nameField.text : "Группа"
                        radiusSize: 23
                    }
                    Text {
                        objectName: "groupPictureName"
                        anchors.left: groupAvatar.right
                        anchors.leftMargin: 12
                        anchors.right: photoIcon.left
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: pictureRow.text
                        maximumLineCount: 2
                        wrapMode: Text.WrapAnywhere
                        elide: Text.ElideRight
                        font: Kilm.kilmText(15, { weight: Font.Medium }).font
                        color: Kilm.theme.onSurface
                    }
                    KilmIcon {
                        id: photoIcon
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        name: "add-photo"
                        size: 22
                        color: Kilm.theme.accent
                    }
                }
            }

            Row {
                width: parent.width
                spacing: 10
                KilmIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "people"
                    size: 22
                    color: Kilm.secondaryText
                }
                KilmField {
                    id: nameField
                    objectName: "groupNameField"
                    width: parent.width - 32
                    hint: "Название группы"
                }
            }

            Row {
                width: parent.width
                spacing: 10
                KilmIcon {
                    y: 12
                    name: "notes"
                    size: 22
                    color: Kilm.secondaryText
                }
                KilmField {
                    id: descriptionField
                    objectName: "groupDescriptionField"
                    width: parent.width - 32
                    hint: "Описание (необязательно)"
                    lines: 2
                    maximumLength: 500
                }
            }

            SearchBox {
                id: memberSearch
                objectName: "groupMemberSearch"
                width: parent.width
                hint: "Найти участников"
                changeAction: function (text) { flow.finder.search(text) }
            }

            Text {
                objectName: "groupChosenCount"
                visible: flow.chosenCount > 0
                x: 8
                text: "Выбрано: " + flow.chosenCount
                font: Kilm.kilmText(13, { weight: Font.DemiBold }).font
                color: Kilm.theme.accent
            }
        }

        Item {
            id: candidates
            anchors.top: form.bottom
            anchors.topMargin: 6
            anchors.bottom: createButton.top
            anchors.bottomMargin: 10
            width: parent.width

            EmptyState {
                objectName: "groupNoCandidates"
                visible: flow.finder.view === "prompt"
                compact: true
                icon: "group-add"
                title: "Добавьте участников"
                message: "Найдите людей или сначала добавьте их в контакты."
            }
            ListView {
                objectName: "groupCandidates"
                anchors.fill: parent
                visible: flow.finder.view === "results"
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: flow.finder.users
                delegate: CandidateRow {
                    required property int index
                    required property string userId
                    required displayName
                    required username
                    required avatarUrl
                    required chosen
                    objectName: "candidate_" + userId
                    width: ListView.view.width
                    rowIndex: index
                    toggleAction: function () { flow.toggle(userId) }
                }
            }
        }

        KilmButton {
            id: createButton
            objectName: "groupCreateButton"
            anchors.bottom: parent.bottom
            width: parent.width
            iconName: "arrow-forward"
            label: flow.busy ? "Создаём…" : "Создать группу"
            enabled: !flow.busy
            tapAction: flow.busy ? null : function () { flow.create() }
        }
    }
}
