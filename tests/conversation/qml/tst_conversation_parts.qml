import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Kestalunid

// The parts around the timeline: the composer's keys, the header's buttons, the wallpaper's
// limits, the settings' sample bubble, the jump button and the date divider.
Item {
    id: scene
    width: 700
    height: 600

    Appearance { id: look; map: ({}) }

    Component {
        id: composerComponent
        Composer {
            property var sent: []
            property int editLast: 0
            property int replyCancels: 0
            property int editCancels: 0
            width: 480
            sendAction: function (text) { sent = sent.concat([text]) }
            editLastAction: function () { editLast++ }
            cancelReplyAction: function () { replyCancels++ }
            cancelEditAction: function () { editCancels++ }
        }
    }
    Component {
        id: recorderStandIn
        QtObject {
            property bool recording: false
            property bool busy: false
            property real recordedMs: 0
            property int toggles: 0
            property int cancels: 0
            function toggle() { toggles++ }
            function cancel() { cancels++ }
        }
    }
    Component {
        id: uploadsStandIn
        QtObject {
            property bool busy: false
            property int uploadedCount: 0
            property int uploadTotal: 0
            property string currentName
            property real sentBytes: 0
            property real currentBytes: 0
            property int cancels: 0
            function cancel() { cancels++ }
        }
    }
    Component {
        id: headerComponent
        ConversationHeader {
            property var pressed: []
            width: 600
            title: "Борис"
            statusLine: "в сети"
            detailsAction: function () { pressed = pressed.concat(["details"]) }
            banAction: function () { pressed = pressed.concat(["ban"]) }
            callAction: function () { pressed = pressed.concat(["call"]) }
            searchAction: function () { pressed = pressed.concat(["search"]) }
        }
    }
    Component { id: wallpaperComponent; ChatWallpaper { width: 100; height: 100 } }
    Component { id: sampleComponent; Bubble { text: "Привет" } }
    Component { id: jumpComponent; JumpToNewestButton { property int taps: 0; tapAction: function () { taps++ } } }

    TestCase {
        name: "ConversationParts"
        when: windowShown

        function initTestCase() {
            Kilm.appearance = look
        }
        function cleanupTestCase() {
            Kilm.appearance = null
        }

        function typeText(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function composer(properties) {
            const item = createTemporaryObject(composerComponent, scene, properties || {})
            waitForRendering(item)
            item.focusInput()
            verify(item.input.activeFocus)
            return item
        }

        function test_enterSendsAndClears() {
            const item = composer()
            typeText("hi")
            keyClick(Qt.Key_Return)
            compare(item.sent, ["hi"])
            compare(item.text, "")
            typeText("there")
            keyClick(Qt.Key_Enter)
            compare(item.sent, ["hi", "there"])
        }

        function test_blankEnterSendsNothing() {
            const item = composer()
            typeText("   ")
            keyClick(Qt.Key_Return)
            compare(item.sent, [])
            compare(item.text, "   ")
            // an empty or blank text turns the main button into the microphone
            compare(findChild(item, "sendButton").iconName, "mic")
            item.text = "x"
            compare(findChild(item, "sendButton").iconName, "arrow-up")
        }

        function test_escapeCancelsReplyBeforeRecording() {
            const recorder = createTemporaryObject(recorderStandIn, scene, { recording: true })
            const item = composer({ recorder: recorder,
                                    replyTarget: { messageId: "m1", senderName: "Борис", displayText: "" } })
            compare(findChild(item, "barText").text, "Вложение")
            verify(findChild(item, "recordingStrip").visible)
            verify(!findChild(item, "attachButton").visible)
            verify(!findChild(item, "videoNoteButton").visible)
            compare(findChild(item, "sendButton").Accessible.name, "Отправить голосовое")
            findChild(item, "sendButton").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Escape)
            compare(item.replyCancels, 1)
            compare(recorder.cancels, 0)
            item.replyTarget = ({})
            keyClick(Qt.Key_Escape)
            compare(recorder.cancels, 1)
        }

        function test_mainButtonStartsRecordingWhenEmpty() {
            const recorder = createTemporaryObject(recorderStandIn, scene, {})
            const item = composer({ recorder: recorder })
            const main = findChild(item, "sendButton")
            main.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            compare(recorder.toggles, 1)
            compare(item.sent, [])
        }

        function test_uploadsShowCountAndBlockButtons() {
            const uploads = createTemporaryObject(uploadsStandIn, scene, { busy: true, uploadedCount: 1, uploadTotal: 3,
                                                                          currentName: "отчёт.pdf", sentBytes: 1048576, currentBytes: 2097152 })
            const item = composer({ uploads: uploads })
            compare(findChild(item, "uploadCount").text, "1/3")
            verify(!findChild(item, "attachButton").enabled)
            verify(!findChild(item, "videoNoteButton").enabled)
            verify(!findChild(item, "sendButton").enabled)
            compare(findChild(item, "uploadLine").text, "Отправка 2/3 · отчёт.pdf · 1.0 МБ из 2.0 МБ")
            mouseClick(findChild(item, "uploadStop"))
            compare(uploads.cancels, 1)
        }

        function test_shiftEnterBreaksLine() {
            const item = composer()
            typeText("a")
            keyClick(Qt.Key_Return, Qt.ShiftModifier)
            typeText("b")
            compare(item.text, "a\nb")
            compare(item.sent, [])
            mouseClick(findChild(item, "sendButton"))
            compare(item.sent, ["a\nb"])
        }

        function test_upEditsLastOnlyWhenEmpty() {
            const item = composer()
            keyClick(Qt.Key_Up)
            compare(item.editLast, 1)
            typeText("x")
            keyClick(Qt.Key_Up)
            compare(item.editLast, 1)
        }

        function test_escapeDropsReplyOrEdit_data() {
            return [{ tag: "reply", props: { replyTarget: { messageId: "m1", senderName: "Борис", displayText: "Привет" } }, reply: 1, edit: 0 },
                    { tag: "edit", props: { editingMessageId: "m2", editingText: "Старое" }, reply: 0, edit: 1 }]
        }
        function test_escapeDropsReplyOrEdit(data) {
            const item = composer(data.props)
            const bar = findChild(item, data.tag === "reply" ? "replyBar" : "editBar")
            verify(bar.visible)
            compare(findChild(item, "barText").text, data.tag === "reply" ? "Привет" : "Старое")
            keyClick(Qt.Key_Escape)
            compare(item.replyCancels, data.reply)
            compare(item.editCancels, data.edit)
            mouseClick(findChild(item, "barClose"))
            compare(item.replyCancels, 2 * data.reply)
            compare(item.editCancels, 2 * data.edit)
        }

        function test_headerButtons_data() {
            return [
                { tag: "admin, person", canBan: true, canCall: true, names: ["banButton", "callButton", "searchButton", "infoButton"] },
                { tag: "bot", canBan: false, canCall: false, names: ["searchButton", "infoButton"] }
            ]
        }
        function test_headerButtons(data) {
            const header = createTemporaryObject(headerComponent, scene, { canBan: data.canBan, canCall: data.canCall })
            waitForRendering(header)
            const all = { banButton: "Перманентный бан", callButton: "Позвонить", searchButton: "Поиск по сообщениям", infoButton: "Информация" }
            const actions = { banButton: "ban", callButton: "call", searchButton: "search", infoButton: "details" }
            const expected = []
            for (const name in all) {
                const button = findChild(header, name)
                compare(button.visible, data.names.indexOf(name) >= 0, name)
                compare(button.Accessible.name, all[name])
                compare(button.ToolTip.text, all[name])
                if (button.visible) {
                    button.forceActiveFocus(Qt.TabFocusReason)
                    keyClick(Qt.Key_Space)
                    expected.push(actions[name])
                }
            }
            compare(header.pressed, expected)
            verify(!findChild(header, "backButton").visible)
            mouseClick(findChild(header, "conversationTitle"))
            compare(header.pressed[header.pressed.length - 1], "details")
        }

        function test_headerBackButton() {
            let back = 0
            const header = createTemporaryObject(headerComponent, scene, { backAction: function () { back++ } })
            const button = findChild(header, "backButton")
            verify(button.visible)
            compare(button.Accessible.name, "Назад")
            mouseClick(button)
            compare(back, 1)
        }

        function test_wallpaperLimits_data() {
            return [
                { tag: "too faint", opacity: 0.05, shade: 0.9, shownOpacity: 0.15, shownShade: 0.7 },
                { tag: "within", opacity: 0.5, shade: 0.3, shownOpacity: 0.5, shownShade: 0.3 },
                { tag: "beyond", opacity: 3, shade: -1, shownOpacity: 1, shownShade: 0 }
            ]
        }
        function test_wallpaperLimits(data) {
            // values handed in directly, and the same through the appearance choices
            const direct = createTemporaryObject(wallpaperComponent, scene, { imageOpacity: data.opacity, shade: data.shade })
            compare(direct.shownOpacity, data.shownOpacity)
            compare(direct.shownShade, data.shownShade)
            tryCompare(findChild(direct, "wallpaperShade"), "opacity", data.shownShade)
            look.map = { wallpaperOpacity: data.opacity, wallpaperShade: data.shade, wallpaper: 0xFF102030 }
            const followed = createTemporaryObject(wallpaperComponent, scene)
            compare(followed.shownOpacity, data.shownOpacity)
            compare(followed.shownShade, data.shownShade)
            compare(findChild(followed, "wallpaperColor").color, Qt.color("#102030"))
            look.map = {}
        }

        function test_sampleBubble_data() {
            return [
                { tag: "defaults in", map: { timestamps: false }, outgoing: false, color: "#141418", radius: 16, stamp: false },
                { tag: "defaults out", map: { timestamps: false }, outgoing: true, color: "#143c49", radius: 16, stamp: false },
                { tag: "chosen", map: { incoming: 0xFF333333, shape: "Острые", timestamps: true }, outgoing: false, color: "#333333", radius: 4, stamp: true }
            ]
        }
        function test_sampleBubble(data) {
            look.map = data.map
            const sample = createTemporaryObject(sampleComponent, scene, { outgoing: data.outgoing })
            compare(sample.color, Qt.color(data.color))
            compare(sample.radius, data.radius)
            compare(findChild(sample, "sampleTime").visible, data.stamp)
            verify(sample.width <= 360)
            look.map = {}
        }

        function test_jumpButton() {
            const button = createTemporaryObject(jumpComponent, scene, { count: 4 })
            compare(button.Accessible.name, "К новым сообщениям: 4")
            verify(findChild(button, "newCount").visible)
            button.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            compare(button.taps, 1)
            button.count = 0
            verify(!findChild(button, "newCount").visible)
        }
    }
}
