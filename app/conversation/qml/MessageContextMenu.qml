import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// The menu of one message: a strip of six reactions and, 8 below, the actions. It sits at the
// bottom of the window on the message's side (right for own messages) and closes with the
// choice: "reaction:<emoji>", "reply", "forward", "pin", "copy", "edit" or "delete" (nothing
// when dismissed). Tab and the arrow keys move through it; Enter or Space choose.
FloatingLayer {
    id: menu
    objectName: "messageContextMenu"
    property bool own: false
    property bool pinned: false
    // The message's kind: only own text messages can be edited.
    property string kind: "text"
    readonly property bool canEdit: own && kind === "text"
    readonly property var emoji: ["👍", "❤️", "😂", "😮", "😢", "🔥"]

    barrierOpacity: 0.56
    closeName: "Закрыть меню сообщения"
    duration: 180
    fromScale: 0.94
    origin: own ? Item.BottomRight : Item.BottomLeft

    function select(choice) { close(choice) }

    // Clicks on the panels stay in the menu.
    MouseArea { x: stack.x + strip.x; y: stack.y + strip.y; width: strip.width; height: strip.height }
    MouseArea { x: stack.x + actions.x; y: stack.y + actions.y; width: actions.width; height: actions.height }

    Column {
        id: stack
        spacing: 8
        width: 302
        x: menu.own ? menu.width - width - 14 : 14
        y: menu.height - height - 24

        FloatingMenuSurface {
            id: strip
            objectName: "reactionStrip"
            menuWidth: 302
            anchors.right: menu.own ? parent.right : undefined
            Item {
                width: 302
                height: 46
                Row {
                    id: emojiRow
                    anchors.centerIn: parent
                    spacing: (302 - 24 - 6 * 40) / 5
                    Repeater {
                        model: menu.emoji
                        delegate: AbstractButton {
                            id: reaction
                            required property string modelData
                            required property int index
                            objectName: "menuReaction_" + index
                            width: 40
                            height: 40
                            focusPolicy: Qt.StrongFocus
                            hoverEnabled: true
                            text: modelData
                            Accessible.role: Accessible.MenuItem
                            Accessible.name: "Реакция " + modelData
                            function choose() { menu.select("reaction:" + modelData) }
                            onClicked: choose()
                            Keys.onReturnPressed: choose()
                            Keys.onEnterPressed: choose()
                            Keys.onRightPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                            Keys.onLeftPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                            Keys.onDownPressed: replyRow.forceActiveFocus(Qt.TabFocusReason)
                            background: Rectangle {
                                radius: 20
                                color: reaction.hovered || reaction.visualFocus ? Qt.rgba(1, 1, 1, 0.10) : "transparent"
                                border.width: reaction.visualFocus ? 2 : 0
                                border.color: Kilm.theme.accent
                            }
                            contentItem: Text {
                                text: reaction.modelData
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                font.pixelSize: 24
                                color: "#F3F3F7"
                                scale: reaction.pressed ? 0.85 : 1
                            }
                        }
                    }
                }
            }
        }

        FloatingMenuSurface {
            id: actions
            objectName: "messageActions"
            menuWidth: 268
            anchors.right: menu.own ? parent.right : undefined
            MenuActionButton {
                id: replyRow
                objectName: "menuReply"
                iconName: "reply"
                label: "Ответить"
                tapAction: function () { menu.select("reply") }
            }
            FloatingMenuDivider {}
            MenuActionButton {
                objectName: "menuForward"
                iconName: "forward"
                label: "Переслать"
                tapAction: function () { menu.select("forward") }
            }
            FloatingMenuDivider {}
            MenuActionButton {
                objectName: "menuPin"
                iconName: menu.pinned ? "pin-filled" : "pin"
                label: menu.pinned ? "Открепить" : "Закрепить"
                tapAction: function () { menu.select("pin") }
            }
            FloatingMenuDivider {}
            MenuActionButton {
                objectName: "menuCopy"
                iconName: "copy"
                label: "Копировать"
                tapAction: function () { menu.select("copy") }
            }
            FloatingMenuDivider { visible: menu.canEdit }
            MenuActionButton {
                objectName: "menuEdit"
                visible: menu.canEdit
                iconName: "edit"
                label: "Изменить"
                tapAction: function () { menu.select("edit") }
            }
            FloatingMenuDivider {}
            MenuActionButton {
                objectName: "menuDelete"
                iconName: "trash"
                label: "Удалить"
                destructive: true
                tapAction: function () { menu.select("delete") }
            }
        }
    }
}
