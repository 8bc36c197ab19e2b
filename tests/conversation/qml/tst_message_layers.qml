import QtQuick
import QtTest
import Kestalunid

// The floating layers of a message: the menu with its reactions and rows, the delete choice,
// the edit dialog and the forward sheet; each closes with its choice, and Escape or the
// barrier close it with nothing.
Item {
    id: scene
    width: 700
    height: 700

    TestCase {
        name: "MessageLayers"
        when: windowShown

        property var outcome
        property bool settled: false

        // Shows a layer (its file's object name is its type's, with a small first letter).
        function show(file, properties) {
            const expectedName = file.charAt(0).toLowerCase() + file.slice(1, -4)
            settled = false
            outcome = "pending"
            Kilm.showSheet(scene, "qrc:/Kestalunid/" + file, properties).then(function (result) {
                outcome = result
                settled = true
            })
            let layer = null
            const top = Kilm.topItemOf(scene)
            tryVerify(function () {
                for (let i = 0; i < top.children.length; ++i)
                    if (top.children[i].objectName === expectedName)
                        layer = top.children[i]
                return layer !== null
            })
            waitForRendering(layer)
            return layer
        }
        function finish() {
            tryVerify(function () { return settled }, 3000)
            return outcome
        }

        function test_menuRows_data() {
            return [
                { tag: "own text", own: true, kind: "text", pinned: false, edit: true, pin: "Закрепить" },
                { tag: "own image", own: true, kind: "image", pinned: false, edit: false, pin: "Закрепить" },
                { tag: "other text, pinned", own: false, kind: "text", pinned: true, edit: false, pin: "Открепить" }
            ]
        }
        function test_menuRows(data) {
            const menu = show("MessageContextMenu.qml", { own: data.own, kind: data.kind, pinned: data.pinned })
            compare(findChild(menu, "menuEdit").visible, data.edit)
            compare(findChild(menu, "menuPin").label, data.pin)
            compare(findChild(menu, "menuReply").Accessible.name, "Ответить")
            const actions = findChild(menu, "messageActions")
            // own messages: at the right, 14 from the edge; others': at the left
            tryVerify(function () {
                const at = actions.mapToItem(scene, 0, 0)
                return data.own ? Math.abs(at.x + actions.width - (scene.width - 14)) < 1 : Math.abs(at.x - 14) < 1
            })
            keyClick(Qt.Key_Escape)
            compare(finish(), undefined)
        }

        function test_menuChoices_data() {
            return [
                { tag: "reply", row: "menuReply", result: "reply" },
                { tag: "forward", row: "menuForward", result: "forward" },
                { tag: "pin", row: "menuPin", result: "pin" },
                { tag: "copy", row: "menuCopy", result: "copy" },
                { tag: "edit", row: "menuEdit", result: "edit" },
                { tag: "delete", row: "menuDelete", result: "delete" },
                { tag: "heart", row: "menuReaction_1", result: "reaction:\u2764\uFE0F" },
                { tag: "fire", row: "menuReaction_5", result: "reaction:🔥" }
            ]
        }
        function test_menuChoices(data) {
            const menu = show("MessageContextMenu.qml", { own: true, kind: "text" })
            mouseClick(findChild(menu, data.row))
            compare(finish(), data.result)
        }

        function test_menuByKeyboard() {
            const menu = show("MessageContextMenu.qml", { own: false, kind: "text" })
            // the first reaction has the keyboard; Down goes to the rows
            verify(findChild(menu, "menuReaction_0").activeFocus)
            compare(findChild(menu, "menuReaction_0").Accessible.name, "Реакция 👍")
            keyClick(Qt.Key_Down)
            verify(findChild(menu, "menuReply").activeFocus)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            verify(findChild(menu, "menuPin").activeFocus)
            keyClick(Qt.Key_Space)
            compare(finish(), "pin")
        }

        function test_menuBarrierDismisses() {
            const menu = show("MessageContextMenu.qml", { own: true })
            const barrier = findChild(menu, "layerBarrier")
            compare(barrier.Accessible.name, "Закрыть меню сообщения")
            mouseClick(scene, 20, 20)
            compare(finish(), undefined)
        }

        function test_deleteChoice_data() {
            return [{ tag: "own, for everyone", own: true, row: "deleteForEveryone", result: "everyone" },
                    { tag: "own, for me", own: true, row: "deleteForMe", result: "me" },
                    { tag: "other, for me", own: false, row: "deleteForMe", result: "me" }]
        }
        function test_deleteChoice(data) {
            const choice = show("DeleteChoice.qml", { own: data.own })
            compare(findChild(choice, "deleteForEveryone").visible, data.own)
            compare(findChild(choice, "layerBarrier").Accessible.name, "Закрыть удаление сообщения")
            mouseClick(findChild(choice, data.row))
            compare(finish(), data.result)
        }

        function test_editDialogSavesTypedText() {
            const dialog = show("EditMessageDialog.qml", { text: "старый" })
            const field = findChild(dialog, "editField")
            tryVerify(function () { return field.activeFocus })
            compare(field.text, "старый")
            keyClick(Qt.Key_Backspace)
            keyClick(Qt.Key_Backspace)
            keyClick(Qt.Key_Backspace)
            keyClick(Qt.Key_Backspace)
            keyClick(Qt.Key_Backspace)
            keyClick(Qt.Key_Backspace)
            keyClick("n")
            keyClick("e")
            keyClick("w")
            mouseClick(findChild(dialog, "editSave"))
            compare(finish(), "new")
        }

        function test_editDialogKeys_data() {
            return [{ tag: "Ctrl+Enter saves", key: Qt.Key_Return, modifiers: Qt.ControlModifier, result: "текст" },
                    { tag: "Escape cancels", key: Qt.Key_Escape, modifiers: Qt.NoModifier, result: undefined }]
        }
        function test_editDialogKeys(data) {
            const dialog = show("EditMessageDialog.qml", { text: "текст" })
            tryVerify(function () { return findChild(dialog, "editField").activeFocus })
            keyClick(data.key, data.modifiers)
            compare(finish(), data.result)
        }

        function test_editDialogCancel() {
            const dialog = show("EditMessageDialog.qml", { text: "текст" })
            findChild(dialog, "editCancel").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            compare(finish(), undefined)
        }

        function test_forwardKeepsTickOrder() {
            const sheet = show("ForwardSheet.qml", { candidates: [{ chatId: "a", title: "Анна" }, { chatId: "b", title: "Борис" },
                                                                  { chatId: "c", title: "Клара" }] })
            const send = findChild(sheet, "forwardSend")
            compare(send.label, "Переслать (0)")
            verify(!send.enabled)
            mouseClick(send)
            verify(!settled)
            mouseClick(findChild(sheet, "forward_c"))
            mouseClick(findChild(sheet, "forward_a"))
            mouseClick(findChild(sheet, "forward_b"))
            compare(send.label, "Переслать (3)")
            // unticking takes the chat out; ticking it again puts it last
            mouseClick(findChild(sheet, "forward_a"))
            compare(send.label, "Переслать (2)")
            verify(!findChild(sheet, "forward_a").Accessible.checked)
            findChild(sheet, "forward_a").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            verify(findChild(sheet, "forward_a").Accessible.checked)
            verify(send.enabled)
            mouseClick(send)
            compare(finish(), ["c", "b", "a"])
        }
            function test_callMenu_data() {
            return [{ tag: "audio", row: "callAudio", result: "audio" }, { tag: "video", row: "callVideo", result: "video" }]
        }
        function test_callMenu(data) {
            const menu = show("CallMenu.qml", {})
            compare(findChild(menu, "layerBarrier").Accessible.name, "Закрыть меню звонка")
            findChild(menu, data.row).forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            compare(finish(), data.result)
        }

        function test_banNeedsReason() {
            const dialog = show("PermanentBanDialog.qml", { peerName: "Борис" })
            compare(findChild(dialog, "banMessage").text,
                    "Пользователь Борис потеряет доступ на всех устройствах. Действие можно отменить только администратором.")
            const field = findChild(dialog, "banReason")
            tryVerify(function () { return field.input.activeFocus })
            // blank: "Заблокировать" does nothing
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Space)
            mouseClick(findChild(dialog, "banConfirm"))
            wait(300)
            verify(!settled)
            field.input.forceActiveFocus()
            keyClick("s")
            keyClick("p")
            keyClick("a")
            keyClick("m")
            keyClick(Qt.Key_Space)
            compare(findChild(dialog, "banCounter").text, "7 / 1000")
            mouseClick(findChild(dialog, "banConfirm"))
            compare(finish(), "spam")
        }

        function test_banCancel() {
            const dialog = show("PermanentBanDialog.qml", { peerName: "Борис" })
            findChild(dialog, "banReason").text = "причина"
            mouseClick(findChild(dialog, "banCancel"))
            compare(finish(), undefined)
        }
    }
}
