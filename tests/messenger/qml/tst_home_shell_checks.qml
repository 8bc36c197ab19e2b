import QtQuick
import QtTest
import Kestalunid

// The home screen's one-time checks with a stand-in update check: the administrator greeting
// (once, dismissed by a tap outside), the optional update dialog (Escape, "Позже",
// "Обновить") and the required one (no "Позже", no dismissal, "Обновить" again and again).
Item {
    id: root
    width: 900
    height: 640

    Component {
        id: fakeUpdateComponent
        QtObject {
            property bool available: false
            property string version: ""
            property string notes: ""
            property bool required: false
            property int starts: 0
            property int opened: 0
            signal found()
            function start() { starts += 1 }
            function openLink() { opened += 1; return true }
            function offer(v, n, r) {
                version = v
                notes = n
                required = r
                available = true
                found()
            }
        }
    }
    Component {
        id: sessionComponent
        QtObject { property var profile: ({}) }
    }
    Component {
        id: checksComponent
        HomeShellChecks {}
    }

    TestCase {
        name: "HomeShellChecks"
        when: windowShown

        function cleanup() {
            // A required dialog stays until the program ends: take the layers away.
            const open = layers()
            for (let i = 0; i < open.length; ++i)
                open[i].destroy()
            wait(0)
        }

        function layers() {
            const top = Kilm.topItemOf(root)
            const found = []
            for (let i = 0; i < top.children.length; ++i)
                if (top.children[i].objectName === "kilmDialogLayer")
                    found.push(top.children[i])
            return found
        }
        function card(layer) { return findChild(layer, "kilmDialogCard") }
        // Waits until `count` dialogs are open and their action rows are laid out.
        function awaitDialogs(count) {
            tryVerify(function () { return layers().length === count })
            const open = layers()
            for (let i = 0; i < open.length; ++i)
                waitForItemPolished(card(open[i]).actionRow)
            return open
        }
        function actionButtons(layer) {
            const row = card(layer).actionRow
            const buttons = []
            for (let i = 0; i < row.children.length; ++i)
                if (typeof row.children[i].activate === "function")
                    buttons.push(row.children[i])
            return buttons
        }
        function actionTexts(layer) {
            return actionButtons(layer).map(function (b) { return b.text })
        }
        function button(layer, text) {
            const buttons = actionButtons(layer)
            for (let i = 0; i < buttons.length; ++i)
                if (buttons[i].text === text)
                    return buttons[i]
            return null
        }

        function makeChecks(profile) {
            const session = createTemporaryObject(sessionComponent, root, { profile: profile })
            const update = createTemporaryObject(fakeUpdateComponent, root)
            const checks = createTemporaryObject(checksComponent, root, { appState: session, updateCheck: update })
            verify(checks)
            return { session: session, update: update, checks: checks }
        }

        function test_updateCheckStartsOnceAfterTheFirstFrame() {
            const t = makeChecks({ displayName: "Анна" })
            tryCompare(t.update, "starts", 1)
            verify(t.checks.updateScheduled)
            t.session.profile = { displayName: "Анна П." }
            t.session.profile = { displayName: "Анна", isAdmin: false }
            wait(100)
            compare(t.update.starts, 1)
            compare(layers().length, 0, "nothing is shown without an update or a greeting")
        }

        function test_requiredUpdateCannotBeDismissed() {
            const t = makeChecks({})
            tryCompare(t.update, "starts", 1)
            t.update.offer("2.0.0", "Обязательное обновление безопасности.", true)
            awaitDialogs(1)
            const layer = layers()[0]
            compare(card(layer).title, "Доступна версия 2.0.0")
            compare(card(layer).message, "Обязательное обновление безопасности.")
            compare(card(layer).icon, "system-update")
            compare(actionTexts(layer), ["Обновить"])
            verify(button(layer, "Обновить").filled)
            verify(!layer.dismissible)
            wait(300)

            keyClick(Qt.Key_Escape)
            mouseClick(layer, 5, 5) // the barrier
            wait(300)
            compare(layers().length, 1)
            verify(!layer.closing)

            keyClick(Qt.Key_Return)
            compare(t.update.opened, 1)
            mouseClick(button(layer, "Обновить"))
            compare(t.update.opened, 2)
            wait(300)
            compare(layers().length, 1, "stays open after Обновить")
            verify(!layer.closing)
            verify(layer.activeFocus, "the keyboard stays in the dialog")
        }

        function test_optionalUpdateClosesOnEscape() {
            const t = makeChecks({})
            tryCompare(t.update, "starts", 1)
            t.update.offer("1.4.0", "Новые реакции.", false)
            awaitDialogs(1)
            const layer = layers()[0]
            compare(card(layer).title, "Доступна версия 1.4.0")
            compare(actionTexts(layer), ["Позже", "Обновить"])
            verify(!button(layer, "Позже").filled)
            verify(button(layer, "Обновить").filled)
            verify(layer.dismissible)

            // Tab goes round the actions
            keyClick(Qt.Key_Tab)
            verify(button(layer, "Позже").activeFocus)
            keyClick(Qt.Key_Tab)
            verify(button(layer, "Обновить").activeFocus)
            keyClick(Qt.Key_Tab)
            verify(button(layer, "Позже").activeFocus)

            keyClick(Qt.Key_Escape)
            tryVerify(function () { return layers().length === 0 })
            compare(t.update.opened, 0)
        }

        function test_optionalUpdateOpensTheLinkAndCloses() {
            const t = makeChecks({})
            tryCompare(t.update, "starts", 1)
            t.update.offer("1.4.0", "Исправления и улучшения.", false)
            awaitDialogs(1)
            keyClick(Qt.Key_Return) // Enter confirms with the filled action
            compare(t.update.opened, 1)
            tryVerify(function () { return layers().length === 0 })
        }

        function test_optionalUpdateClosesByTapOutsideAndLater() {
            const t = makeChecks({})
            tryCompare(t.update, "starts", 1)
            t.update.offer("1.4.0", "Исправления и улучшения.", false)
            awaitDialogs(1)
            mouseClick(layers()[0], 5, 5)
            tryVerify(function () { return layers().length === 0 })

            const again = makeChecks({})
            tryCompare(again.update, "starts", 1)
            again.update.offer("1.4.0", "Исправления и улучшения.", false)
            awaitDialogs(1)
            mouseClick(button(layers()[0], "Позже"))
            tryVerify(function () { return layers().length === 0 })
            compare(again.update.opened, 0)
        }

        function test_administratorGreetingOnce() {
            const t = makeChecks({ displayName: "Админ", isAdmin: true })
            awaitDialogs(1)
            verify(t.checks.greetingShown)
            const layer = layers()[0]
            compare(card(layer).title, "Добро пожаловать, мошенник")
            compare(card(layer).message, "Административный режим активен. Действия модерации записываются в журнал.")
            compare(card(layer).icon, "admin-panel")
            compare(card(layer).iconSize, 34)
            compare(actionTexts(layer), ["Продолжить"])
            verify(button(layer, "Продолжить").filled)
            wait(300)
            mouseClick(layer, 5, 5) // a tap outside dismisses it
            tryVerify(function () { return layers().length === 0 })

            // the profile changes (and stays an administrator's): no second greeting
            t.session.profile = { displayName: "Админ 2", isAdmin: true }
            wait(200)
            compare(layers().length, 0)
        }

        function test_greetingContinueCloses() {
            makeChecks({ isAdmin: true })
            awaitDialogs(1)
            mouseClick(button(layers()[0], "Продолжить"))
            tryVerify(function () { return layers().length === 0 })
        }

        function test_greetingOnlyForTrueAndWhenGainedLater() {
            const t = makeChecks({ isAdmin: "true" })
            tryCompare(t.update, "starts", 1)
            wait(150)
            compare(layers().length, 0, "the text true is no administrator")
            verify(!t.checks.greetingShown)
            t.session.profile = { isAdmin: 1 }
            wait(150)
            compare(layers().length, 0)
            t.session.profile = { isAdmin: true }
            awaitDialogs(1)
            compare(card(layers()[0]).title, "Добро пожаловать, мошенник")
        }

        // An update found while the greeting is open opens over it and takes the keyboard.
        function test_updateOverTheGreeting() {
            const t = makeChecks({ isAdmin: true })
            awaitDialogs(1)
            const greeting = layers()[0]
            t.update.offer("1.4.0", "Новые реакции.", false)
            awaitDialogs(2)
            const update = layers()[1]
            compare(card(update).title, "Доступна версия 1.4.0")
            verify(update.activeFocus)
            verify(!greeting.activeFocus)
            keyClick(Qt.Key_Escape) // closes the update dialog, the greeting gets the keyboard back
            awaitDialogs(1)
            verify(layers()[0] === greeting)
            tryVerify(function () { return greeting.activeFocus })
            keyClick(Qt.Key_Escape)
            tryVerify(function () { return layers().length === 0 })
        }

        // A second instance (a new sign-in) checks again.
        function test_eachInstanceChecksAgain() {
            const first = makeChecks({ isAdmin: true })
            tryCompare(first.update, "starts", 1)
            awaitDialogs(1)
            keyClick(Qt.Key_Escape)
            tryVerify(function () { return layers().length === 0 })
            const second = makeChecks({ isAdmin: true })
            tryCompare(second.update, "starts", 1)
            awaitDialogs(1)
        }
    }
}
