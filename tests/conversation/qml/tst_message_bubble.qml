import QtQuick
import QtTest
import Kestalunid

// The message bubble: its side, sender line, content per kind, delivery marks, the menu from
// the mouse and the keyboard, the swipe to reply, links, copying a selection, reactions and
// bot buttons.
Item {
    id: scene
    width: 700
    height: 600

    Component {
        id: bubbleComponent
        MessageBubble {
            property int menus: 0
            property int replies: 0
            property var reacted: []
            property var pressed: []
            property var links: []
            property int opened: 0
            width: 600
            maxWidth: 420
            messageId: "m1"
            text: "Привет"
            displayText: "Привет"
            richText: "Привет"
            senderName: "Борис"
            showSender: true
            timeLabel: "09:05"
            menuAction: function () { menus++ }
            replyAction: function () { replies++ }
            reactAction: function (emoji) { reacted = reacted.concat([emoji]) }
            botButtonAction: function (row, column) { pressed = pressed.concat([[row, column]]) }
            linkAction: function (url) { links = links.concat([url]) }
            openAttachmentAction: function () { opened++ }
        }
    }
    TextEdit { id: pasteTarget; width: 200; height: 30; y: 560 }

    TestCase {
        name: "MessageBubble"
        when: windowShown

        function make(properties) {
            const bubble = createTemporaryObject(bubbleComponent, scene, properties || {})
            waitForRendering(bubble)
            return bubble
        }

        // An optional part of a bubble is made only when the message has it: it shows when it
        // exists, is visible and takes room.
        function shown(bubble, name) {
            const part = findChild(bubble, name)
            return part !== null && part.visible && part.width > 0 && part.height > 0
        }

        function test_sideAndColour_data() {
            return [{ tag: "own", own: true }, { tag: "other", own: false }]
        }
        function test_sideAndColour(data) {
            const bubble = make({ own: data.own })
            const body = findChild(bubble, "bubbleBody")
            if (data.own)
                compare(body.x + body.width, bubble.width)
            else
                compare(body.x, 0)
            verify(body.width < 200, "a short text makes a narrow bubble: " + body.width)
            // the sender line never shows on own messages
            compare(shown(bubble, "senderLine"), !data.own)
        }

        function test_longTextStaysWithinMaximum() {
            const words = "Очень длинный текст сообщения, который не помещается в одну строку и переносится. ".repeat(6)
            const bubble = make({ text: words, displayText: words, richText: words })
            const body = findChild(bubble, "bubbleBody")
            // wrapped at the limit: as wide as its widest line, never wider than allowed
            verify(body.width <= 420 && body.width > 380, body.width)
            const text = findChild(bubble, "messageText")
            verify(text.lineCount > 2)
            verify(body.height > text.height)
        }

        function test_senderLineWithBotBadge() {
            const bubble = make({ senderName: "Новости", senderIsBot: true })
            verify(shown(bubble, "senderLine"))
            verify(shown(bubble, "senderBotBadge"))
            const plain = make({ senderName: "Борис", senderIsBot: false })
            verify(!shown(plain, "senderBotBadge"))
            const nameless = make({ senderName: "", showSender: false })
            verify(!shown(nameless, "senderLine"))
        }

        function test_marks() {
            const bubble = make({ forwarded: true, isReply: true })
            verify(shown(bubble, "forwardedMark"))
            verify(shown(bubble, "replyMark"))
            const plain = make({})
            verify(!shown(plain, "forwardedMark"))
            verify(!shown(plain, "replyMark"))
            // the marks take their room above the text
            verify(findChild(bubble, "bubbleBody").height > findChild(plain, "bubbleBody").height + 30)
            verify(findChild(bubble, "replyMark").mapToItem(bubble, 0, 0).y < findChild(bubble, "messageText").mapToItem(bubble, 0, 0).y)
        }

        function test_contentOfKind_data() {
            return [
                { tag: "file", kind: "file", icon: "document", detail: "48.2 КБ" },
                { tag: "video", kind: "video", icon: "play", detail: "48.2 КБ" }
            ]
        }
        function test_contentOfKind(data) {
            const bubble = make({ kind: data.kind, displayText: "report.xlsx", hasAttachment: true,
                                  attachmentSizeLabel: "48.2 КБ", durationLabel: "00:37" })
            verify(findChild(bubble, "messageText") === null)
            compare(findChild(bubble, "attachmentIcon").name, data.icon)
            compare(findChild(bubble, "attachmentDetail").text, data.detail)
            const row = findChild(bubble, "attachmentRow")
            mouseClick(row)
            compare(bubble.opened, 1)
            row.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            compare(bubble.opened, 2)
        }

        // A video note is its round player: the note's length in its corner, the ring in the
        // bubble's draw colour; without a client state to fetch from it shows a broken picture.
        function test_videoNoteIsARoundPlayer() {
            const bubble = make({ kind: "videoNote", type: "video", messageId: "n1", hasAttachment: true,
                                  attachmentName: "Видеосообщение.mp4", durationMs: 65000, durationLabel: "01:05", own: true })
            verify(findChild(bubble, "attachmentRow") === null)
            const note = findChild(bubble, "videoNoteBubble")
            verify(note !== null)
            compare(note.width, 220)
            compare(note.height, 220)
            compare(findChild(note, "videoNoteDuration").text, "1:05")
            compare(findChild(note, "videoNoteProgress").color, Qt.color("#09090B"))
            compare(findChild(note, "videoNoteProgress").value, 0)
            tryVerify(function () { return findChild(note, "videoNoteBroken").visible })
            mouseClick(note) // ignored
            verify(!note.player.playing)
            compare(note.formatDuration(900), "0:00")
            compare(note.formatDuration(7200000), "99:59")
        }

        // A voice message is its player: play button, a track that cannot be dragged before
        // the length is known, and the length.
        function test_voiceMessageIsAPlayer() {
            const bubble = make({ kind: "voice", hasAttachment: true, durationMs: 37000, durationLabel: "00:37", own: true })
            verify(findChild(bubble, "attachmentRow") === null)
            const player = findChild(bubble, "voicePlayer")
            verify(player !== null)
            compare(player.width, 220)
            compare(player.color, Qt.color("#09090B"))
            compare(findChild(player, "voiceTime").text, "00:37")
            const button = findChild(player, "voicePlayButton")
            compare(button.Accessible.name, "Воспроизвести")
            compare(button.iconName, "play")
            verify(findChild(player, "voiceTrack").enabled)
            // nothing to fetch here (no client state): the start fails inside the control
            mouseClick(button)
            tryCompare(findChild(player, "voiceError"), "text", "Не удалось воспроизвести")
            compare(button.iconName, "error")
            const unknown = make({ kind: "voice", hasAttachment: true, durationMs: 0 })
            const quiet = findChild(unknown, "voicePlayer")
            compare(findChild(quiet, "voiceTime").text, "00:00")
            verify(!findChild(quiet, "voiceTrack").enabled)
        }

        function test_imageAndUnavailable() {
            const image = make({ kind: "image", attachmentUrl: "", displayText: "📷 Изображение" })
            const picture = findChild(image, "chatImage")
            verify(picture !== null)
            // no address: the broken-picture box, 180 × 100
            compare(picture.status, "broken")
            compare(picture.width, 180)
            compare(picture.height, 100)
            const missing = make({ kind: "unavailable", displayText: "📷 Изображение" })
            verify(shown(missing, "unavailableContent"))
            verify(findChild(missing, "chatImage") === null)
        }

        function test_deliveryMarks_data() {
            return [
                { tag: "sending", own: true, delivery: "sending", read: false, mark: "clock" },
                { tag: "sent", own: true, delivery: "sent", read: false, mark: "check" },
                { tag: "read", own: true, delivery: "sent", read: true, mark: "check-double" },
                { tag: "failed", own: true, delivery: "failed", read: true, mark: "error" },
                { tag: "other", own: false, delivery: "sent", read: true, mark: "" }
            ]
        }
        function test_deliveryMarks(data) {
            const bubble = make({ own: data.own, delivery: data.delivery, readByAny: data.read, edited: true })
            const footer = findChild(bubble, "messageFooter")
            compare(footer.deliveryMark, data.mark)
            compare(findChild(footer, "deliveryMark").visible, data.mark !== "")
            compare(findChild(footer, "footerText").text, "изменено  09:05")
        }

        function test_menuFromMouseAndKeyboard_data() {
            return [{ tag: "right click", how: "right" }, { tag: "Enter", how: Qt.Key_Return },
                    { tag: "Space", how: Qt.Key_Space }, { tag: "menu key", how: Qt.Key_Menu }]
        }
        function test_menuFromMouseAndKeyboard(data) {
            const bubble = make({ kind: "file", displayText: "a.pdf" })
            const body = findChild(bubble, "bubbleBody")
            if (data.how === "right") {
                mouseClick(body, 4, 4, Qt.RightButton)
            } else {
                bubble.forceActiveFocus(Qt.TabFocusReason)
                keyClick(data.how)
            }
            compare(bubble.menus, 1)
            compare(bubble.opened, 0)
        }

        function test_rightClickOnTextOpensMenu() {
            const bubble = make({})
            mouseClick(findChild(bubble, "messageText"), 5, 5, Qt.RightButton)
            compare(bubble.menus, 1)
        }

        function test_swipeToReply_data() {
            return [{ tag: "past 28 %", fraction: 0.45, replies: 1 }, { tag: "short", fraction: 0.15, replies: 0 },
                    { tag: "to the right", fraction: -0.45, replies: 0 }]
        }
        function test_swipeToReply(data) {
            const bubble = make({ kind: "unavailable", displayText: "📷 Изображение", own: false })
            const body = findChild(bubble, "bubbleBody")
            // drag in the empty part of the row, right of the bubble
            const startX = body.width + 150
            const y = body.height / 2
            const distance = data.fraction * body.width
            mousePress(bubble, startX, y)
            for (let step = 1; step <= 10; ++step)
                mouseMove(bubble, startX - distance * step / 10, y)
            if (data.fraction > 0)
                verify(bubble.swipe < 0, "the bubble follows the drag")
            mouseRelease(bubble, startX - distance, y)
            compare(bubble.replies, data.replies)
            tryCompare(bubble, "swipe", 0)
        }

        function test_linkOpensThroughAction() {
            const bubble = make({ richText: "Смотри <a href=\"https://example.org/a\">https://example.org/a</a> тут",
                                  displayText: "Смотри https://example.org/a тут" })
            const text = findChild(bubble, "messageText")
            let point = null
            for (let x = 0; x < text.width && !point; x += 3)
                for (let y = 2; y < text.height && !point; y += 3)
                    if (text.linkAt(x, y) !== "")
                        point = Qt.point(x, y)
            verify(point !== null, "the link is drawn")
            compare(text.linkAt(point.x, point.y), "https://example.org/a")
            mouseClick(text, point.x, point.y)
            compare(bubble.links, ["https://example.org/a"])
            // plain words are no link
            compare(text.linkAt(1, 4), "")
        }

        function test_ctrlCCopiesSelection() {
            const bubble = make({ richText: "первое второе третье", displayText: "первое второе третье" })
            const text = findChild(bubble, "messageText")
            mouseClick(text, 2, 4)
            verify(text.activeFocus)
            text.select(7, 13)
            compare(text.selectedText, "второе")
            pasteTarget.text = ""
            keySequence(StandardKey.Copy)
            pasteTarget.paste()
            compare(pasteTarget.text, "второе")
            compare(bubble.menus, 0)
        }

        function test_reactionsToggle_data() {
            return [{ tag: "click", how: "click" }, { tag: "Enter", how: Qt.Key_Return }, { tag: "Space", how: Qt.Key_Space }]
        }
        function test_reactionsToggle(data) {
            const bubble = make({ reactions: [{ emoji: "👍", count: 3, mine: false }, { emoji: "❤️", count: 1, mine: true }] })
            const second = findChild(bubble, "reaction_1")
            compare(second.Accessible.name, "Реакция ❤️, 1, ваша")
            if (data.how === "click") {
                mouseClick(second)
            } else {
                second.forceActiveFocus(Qt.TabFocusReason)
                keyClick(data.how)
            }
            compare(bubble.reacted, ["❤️"])
        }

        function test_botButtonsShareRows() {
            const bubble = make({ senderIsBot: true, botButtons: [[{ text: "Да", callbackData: "y", url: "" }, { text: "Нет", callbackData: "n", url: "" }],
                                                                   [{ text: "Сайт", callbackData: "", url: "https://example.org" }]] })
            const yes = findChild(bubble, "botButton_0_0")
            const no = findChild(bubble, "botButton_0_1")
            const site = findChild(bubble, "botButton_1_0")
            compare(yes.width, no.width)
            verify(Math.abs(site.width - (yes.width * 2 + 6)) < 1)
            verify(yes.height >= 38)
            mouseClick(no)
            site.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            compare(bubble.pressed, [[0, 1], [1, 0]])
        }
    }
}
