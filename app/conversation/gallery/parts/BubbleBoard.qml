import QtQuick
import Kestalunid

// Bubbles of sample messages in a column, on the chat's wallpaper.
Item {
    id: board
    property var messages: []
    property real maxWidth: 0.72 * width

    ChatWallpaper { anchors.fill: parent }
    Column {
        x: 16
        y: 14
        width: board.width - 32
        Repeater {
            model: board.messages
            delegate: Column {
                required property var modelData
                width: parent.width
                MessageDateDivider {
                    width: parent.width
                    visible: modelData.dayLabel !== ""
                    label: modelData.dayLabel
                }
                MessageBubble {
                    width: parent.width
                    maxWidth: board.maxWidth
                    messageId: modelData.messageId
                    type: modelData.type
                    kind: modelData.kind
                    text: modelData.text
                    displayText: modelData.displayText
                    richText: modelData.richText
                    senderName: modelData.senderName
                    senderIsBot: modelData.senderIsBot
                    own: modelData.own
                    showSender: modelData.showSender
                    timeLabel: modelData.timeLabel
                    edited: modelData.edited
                    pinned: modelData.pinned
                    forwarded: modelData.forwarded
                    isReply: modelData.isReply
                    delivery: modelData.delivery
                    readByAny: modelData.readByAny
                    reactions: modelData.reactions
                    botButtons: modelData.botButtons
                    hasAttachment: modelData.hasAttachment
                    attachmentSizeLabel: modelData.attachmentSizeLabel
                    durationLabel: modelData.durationLabel
                    imageWidth: modelData.imageWidth
                    imageHeight: modelData.imageHeight
                    attachmentUrl: modelData.attachmentUrl
                }
            }
        }
    }
}
