import QtQuick
import QtTest
import Kestalunid
import "../../support/qml"

// The four search and member sheets from the keyboard alone: Tab goes round every control of
// the sheet (and never leaves it), each control shows that it has the keyboard (a focus ring
// on buttons and rows, the accent outline on fields), Enter and Space press what has the
// keyboard, and Escape closes the sheet without a value. The searches are answered by a
// stand-in for the client's operations.
Item {
    id: scene
    width: 900
    height: 900

    Component {
        id: operationsComponent
        FakeOperations {
            function searchUsers(owner, text) {
                return record(owner, { operation: "searchUsers", args: { text: text } })
            }
            function searchMessages(owner, chatId, text) {
                return record(owner, { operation: "searchMessages", args: { chatId: chatId, text: text } })
            }
            function createDirectChat(owner, userId) {
                return record(owner, { operation: "createDirectChat", args: { userId: userId } })
            }
            function addGroupMember(owner, chatId, userId) {
                return record(owner, { operation: "addGroupMember", args: { chatId: chatId, userId: userId } })
            }
            function createGroup(owner, name, memberIds, avatarUrl, description) {
                return record(owner, { operation: "createGroup",
                                       args: { name: name, memberIds: memberIds, avatarUrl: avatarUrl, description: description } })
            }
            function uploadAttachment(owner, bytes, mimeType, fileName) {
                return record(owner, { operation: "uploadAttachment", args: { mimeType: mimeType, fileName: fileName } })
            }
            function callsOf(operation) {
                return calls.filter(function (c) { return c.operation === operation })
            }
        }
    }

    // A picture source that only counts how often it is asked (no file dialog opens).
    Component {
        id: pickerComponent
        QtObject {
            property int asked: 0
            function pickImage(context, source) {
                asked += 1
                return Promise.resolve(null)
            }
        }
    }

    readonly property var users: [
        { id: "u-olga", username: "olga", displayName: "Ольга Смирнова", online: true },
        { id: "u-oleg", username: "oleg_k", displayName: "Олег Ким" }
    ]
    readonly property var messages: [
        { id: "m1", chatId: "c1", senderId: "u-olga", text: "Олени у озера", createdAt: "2026-03-04T10:00:00Z",
          sender: { id: "u-olga", username: "olga", displayName: "Ольга Смирнова" } },
        { id: "m2", chatId: "c1", senderId: "u-oleg", text: "Оленьи рога", createdAt: "2026-03-05T11:00:00Z",
          sender: { id: "u-oleg", username: "oleg_k", displayName: "Олег Ким" } }
    ]

    TestCase {
        name: "SheetKeyboard"
        when: windowShown

        property var outcome
        property bool settled: false

        function cleanup() {
            const top = Kilm.topItemOf(scene)
            for (let i = top.children.length - 1; i >= 0; --i) {
                const child = top.children[i]
                if (child.objectName.endsWith("Sheet") || child.objectName === "bottomSheet") {
                    child.objectName = ""
                    child.destroy()
                }
            }
            wait(0)
        }

        function shownSheet(file) {
            const top = Kilm.topItemOf(scene)
            for (let i = 0; i < top.children.length; ++i)
                if (top.children[i].objectName === file)
                    return top.children[i]
            return null
        }

        function show(file, properties) {
            settled = false
            outcome = "pending"
            Kilm.showSheet(scene, "qrc:/Kestalunid/" + file + ".qml", properties).then(function (result) {
                outcome = result
                settled = true
            })
            let sheet = null
            tryVerify(function () { return (sheet = shownSheet(file)) !== null })
            tryVerify(function () { return sheet.initialFocusItem && sheet.initialFocusItem.activeFocus },
                      3000, "the sheet gives its first field the keyboard")
            waitForRendering(sheet)
            return sheet
        }

        function finish() {
            tryVerify(function () { return settled }, 3000)
            return outcome
        }

        function inside(item, ancestor) {
            for (let i = item; i; i = i.parent)
                if (i === ancestor)
                    return true
            return false
        }

        // The named control the keyboard is in (the nearest object name above the focus item).
        function focusName() {
            for (let i = scene.Window.activeFocusItem; i; i = i.parent)
                if (i.objectName !== "" && i.objectName !== "fieldInput")
                    return i.objectName
            return ""
        }

        function visibleInWindow(item) {
            for (let i = item; i; i = i.parent)
                if (!i.visible || i.opacity === 0)
                    return false
            const at = item.mapToItem(null, 0, 0)
            return item.width > 0 && item.height > 0 && at.x >= 0 && at.y >= 0
                && at.x + item.width <= scene.Window.width + 1 && at.y + item.height <= scene.Window.height + 1
        }

        // A focus ring drawn for `control`: one of its descendants that rings it and is shown.
        function ringOf(control) {
            const stack = [control]
            while (stack.length > 0) {
                const item = stack.pop()
                if (item !== control && item.control === control && item.border !== undefined)
                    return item
                for (let i = 0; i < item.children.length; ++i)
                    stack.push(item.children[i])
                if (item.background)
                    stack.push(item.background)
            }
            return null
        }

        // What shows that `item` has the keyboard: a visible focus ring around a button or
        // row, or a field's outline in the focus colour.
        function showsFocus(item) {
            const ring = ringOf(item)
            if (ring)
                return ring.visible && ring.border.width >= 2 && Qt.colorEqual(ring.border.color, Kilm.theme.accent)
            if (item.background && item.background.border)
                return Qt.colorEqual(item.background.border.color, Kilm.theme.accent)
                    || Qt.colorEqual(item.background.border.color, Kilm.theme.fieldFocusOutline)
            return false
        }

        // Presses Tab until the keyboard comes back to where it started; returns the names of
        // the controls it went through, checking each on the way.
        function tabRound(sheet) {
            const start = scene.Window.activeFocusItem
            verify(showsFocus(start), focusName() + " shows that it has the keyboard")
            const names = [focusName()]
            for (let step = 0; step < 40; ++step) {
                keyClick(Qt.Key_Tab)
                const item = scene.Window.activeFocusItem
                verify(item, "something has the keyboard")
                verify(inside(item, sheet), "Tab stays in the sheet, not in " + item)
                if (item === start)
                    return names
                const name = focusName()
                verify(visibleInWindow(item), name + " is in view")
                tryVerify(function () { return showsFocus(item) }, 1000, name + " shows that it has the keyboard")
                names.push(name)
            }
            fail("Tab never came back to the first control: " + names.join(", "))
        }

        function tabUntil(name) {
            for (let step = 0; step < 40; ++step) {
                if (focusName() === name)
                    return scene.Window.activeFocusItem
                keyClick(Qt.Key_Tab)
            }
            fail("Tab did not reach " + name)
        }

        function expectStops(names, expected) {
            for (let i = 0; i < expected.length; ++i)
                verify(names.indexOf(expected[i]) >= 0, expected[i] + " is reached by Tab: " + names.join(", "))
        }

        function typeText(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text.charAt(i))
        }

        function typeAndAnswer(ops, operation, text, answer) {
            typeText(text)
            tryVerify(function () { return ops.callsOf(operation).length > 0 }, 2000, operation + " asked")
            const call = ops.callsOf(operation)[ops.callsOf(operation).length - 1]
            call.succeed(answer)
            wait(50)
        }

        function test_escapeCloses_data() {
            return [
                { tag: "message search", file: "MessageSearchSheet", properties: { chat: { id: "c1", title: "Ольга" } } },
                { tag: "new chat", file: "UserSearchSheet", properties: {} },
                { tag: "add member", file: "AddGroupMemberSheet", properties: { chatId: "g1" } },
                { tag: "new group", file: "GroupCreateSheet", properties: {} }
            ]
        }
        function test_escapeCloses(data) {
            const ops = createTemporaryObject(operationsComponent, scene)
            const properties = Object.assign({ operations: ops }, data.properties)
            show(data.file, properties)
            keyClick(Qt.Key_Escape)
            compare(finish(), undefined)
            tryVerify(function () { return shownSheet(data.file) === null }, 3000, "the sheet has gone")
            compare(ops.calls.length, 0)
        }

        // The close button, pressed with Space or Enter, closes without a value.
        function test_closeButtonFromTheKeyboard_data() {
            return [
                { tag: "message search, Space", file: "MessageSearchSheet", properties: { chat: { id: "c1", title: "Ольга" } }, key: Qt.Key_Space },
                { tag: "new chat, Enter", file: "UserSearchSheet", properties: {}, key: Qt.Key_Return },
                { tag: "add member, Space", file: "AddGroupMemberSheet", properties: { chatId: "g1" }, key: Qt.Key_Space },
                { tag: "new group, Enter", file: "GroupCreateSheet", properties: {}, key: Qt.Key_Return }
            ]
        }
        function test_closeButtonFromTheKeyboard(data) {
            const ops = createTemporaryObject(operationsComponent, scene)
            show(data.file, Object.assign({ operations: ops }, data.properties))
            const button = tabUntil("sheetClose")
            compare(button.Accessible.name, "Закрыть")
            verify(showsFocus(button))
            keyClick(data.key)
            compare(finish(), undefined)
        }

        function test_messageSearch() {
            const ops = createTemporaryObject(operationsComponent, scene)
            const sheet = show("MessageSearchSheet", { operations: ops, chat: { id: "c1", title: "Ольга" } })
            typeAndAnswer(ops, "searchMessages", "ol", scene.messages)
            tryVerify(function () { return findChild(sheet, "found_m2") !== null })
            const names = tabRound(sheet)
            expectStops(names, ["sheetClose", "found_m1", "found_m2"])
            // Enter on a found message shows its whole text; Escape closes that dialog only
            tabUntil("found_m2")
            keyClick(Qt.Key_Return)
            let card = null
            tryVerify(function () { return (card = findChild(Kilm.topItemOf(scene), "dialogSelectableText")) !== null })
            compare(card.text, "Оленьи рога")
            keyClick(Qt.Key_Escape)
            tryVerify(function () { return findChild(Kilm.topItemOf(scene), "dialogSelectableText") === null })
            verify(!settled)
            keyClick(Qt.Key_Escape)
            compare(finish(), undefined)
        }

        function test_userSearchPicksWithTheKeyboard_data() {
            return [{ tag: "Enter", key: Qt.Key_Return }, { tag: "Space", key: Qt.Key_Space }]
        }
        function test_userSearchPicksWithTheKeyboard(data) {
            const ops = createTemporaryObject(operationsComponent, scene)
            const sheet = show("UserSearchSheet", { operations: ops })
            typeAndAnswer(ops, "searchUsers", "ol", scene.users)
            tryVerify(function () { return findChild(sheet, "user_u-oleg") !== null })
            const names = tabRound(sheet)
            expectStops(names, ["sheetClose", "user_u-olga", "user_u-oleg"])
            tabUntil("user_u-oleg")
            keyClick(data.key)
            tryVerify(function () { return ops.callsOf("createDirectChat").length === 1 })
            compare(ops.callsOf("createDirectChat")[0].args.userId, "u-oleg")
            const chat = { id: "d1", type: "direct", title: "Олег Ким" }
            ops.callsOf("createDirectChat")[0].succeed(chat)
            compare(finish().id, "d1")
        }

        function test_addMemberPicksWithTheKeyboard_data() {
            return [{ tag: "Enter", key: Qt.Key_Enter }, { tag: "Space", key: Qt.Key_Space }]
        }
        function test_addMemberPicksWithTheKeyboard(data) {
            const ops = createTemporaryObject(operationsComponent, scene)
            const sheet = show("AddGroupMemberSheet", { operations: ops, chatId: "g1" })
            typeAndAnswer(ops, "searchUsers", "ol", scene.users)
            tryVerify(function () { return findChild(sheet, "addable_u-olga") !== null })
            const names = tabRound(sheet)
            expectStops(names, ["sheetClose", "addable_u-olga", "addable_u-oleg"])
            tabUntil("addable_u-olga")
            keyClick(data.key)
            tryVerify(function () { return ops.callsOf("addGroupMember").length === 1 })
            compare(ops.callsOf("addGroupMember")[0].args.chatId, "g1")
            compare(ops.callsOf("addGroupMember")[0].args.userId, "u-olga")
            ops.callsOf("addGroupMember")[0].succeed(null)
            compare(finish(), true)
        }

        function test_groupCreateFromTheKeyboard() {
            const ops = createTemporaryObject(operationsComponent, scene)
            const sheet = show("GroupCreateSheet", { operations: ops })
            const picker = createTemporaryObject(pickerComponent, scene)
            sheet.picker = picker
            typeText("Hike")
            compare(sheet.nameField.text, "Hike")
            tabUntil("groupMemberSearch")
            typeAndAnswer(ops, "searchUsers", "ol", scene.users)
            tryVerify(function () { return findChild(sheet, "candidate_u-oleg") !== null })

            const names = tabRound(sheet)
            expectStops(names, ["sheetClose", "groupPictureRow", "groupDescriptionField", "groupMemberSearch",
                                "candidate_u-olga", "candidate_u-oleg", "groupCreateButton"])
            verify(names.indexOf("groupNameField") >= 0 || focusName() === "groupNameField", names.join(", "))

            // Enter on the picture row asks for a picture, Space too
            tabUntil("groupPictureRow")
            keyClick(Qt.Key_Return)
            tryCompare(picker, "asked", 1)
            keyClick(Qt.Key_Space)
            tryCompare(picker, "asked", 2)

            // Space ticks a candidate, Space again unticks, Enter ticks
            tabUntil("candidate_u-oleg")
            keyClick(Qt.Key_Space)
            tryCompare(findChild(sheet, "candidate_u-oleg"), "chosen", true)
            compare(findChild(sheet, "groupChosenCount").text, "Выбрано: 1")
            keyClick(Qt.Key_Space)
            tryCompare(findChild(sheet, "candidate_u-oleg"), "chosen", false)
            keyClick(Qt.Key_Return)
            tryCompare(findChild(sheet, "candidate_u-oleg"), "chosen", true)

            // Enter on "Создать группу" makes the group with the chosen member
            tabUntil("groupCreateButton")
            keyClick(Qt.Key_Return)
            tryVerify(function () { return ops.callsOf("createGroup").length === 1 })
            const call = ops.callsOf("createGroup")[0]
            compare(call.args.name, "Hike")
            compare(call.args.memberIds, ["u-oleg"])
            compare(findChild(sheet, "groupCreateButton").label, "Создаём…")
            // while it is made, the button does not react
            keyClick(Qt.Key_Space)
            wait(50)
            compare(ops.callsOf("createGroup").length, 1)
            call.succeed({ id: "g9", type: "group", title: "Hike" })
            compare(finish().id, "g9")
        }
    }
}
