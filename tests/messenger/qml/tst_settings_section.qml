import QtQuick
import QtTest
import Kestalunid
import "../../support/qml"

// The settings section: its card, its rows and where they lead, and signing out, which asks
// first and goes ahead only on an explicit "Выйти".
Item {
    id: scene
    width: 1000
    height: 900

    Component { id: fakeComponent; FakeOperations {} }
    Component {
        id: stateComponent
        QtObject {
            property string displayName: "Анна Петрова"
            property var profile: ({ displayName: "Анна Петрова", username: "anna_p", email: "anna@example.ru" })
        }
    }
    Component {
        id: navigatorComponent
        PageNavigator {
            property QtObject fixture: null
            property QtObject fakeOps: null
            anchors.fill: parent
            home: Component {
                SettingsSection {}
            }
        }
    }

    TestCase {
        name: "SettingsSection"
        when: windowShown

        function cleanup() {
            const top = scene.Window.window.contentItem
            for (let layer = findChild(top, "kilmDialogLayer"); layer; layer = findChild(top, "kilmDialogLayer"))
                { layer.objectName = ""; layer.destroy() }
            wait(0)
        }

        // The section as the home of a page navigator, reading `state`, calling `ops`.
        function open(state, ops) {
            const nav = createTemporaryObject(navigatorComponent, scene)
            verify(nav)
            const section = findChild(nav, "homeLoader").item
            verify(section)
            section.appState = state
            section.operations = ops
            waitForRendering(section)
            return { nav: nav, section: section }
        }

        function dialogLayer() {
            return findChild(scene.Window.window.contentItem, "kilmDialogLayer")
        }

        // Waits until the sign-out dialog is open, drawn in full and has the keyboard.
        function waitForDialog() {
            tryVerify(function () { return dialogLayer() !== null })
            const card = findChild(dialogLayer(), "kilmDialogCard")
            tryCompare(card, "opacity", 1)
            tryCompare(card, "scale", 1)
            verify(dialogLayer().activeFocus)
        }

        function dialogButton(text) {
            const row = findChild(dialogLayer(), "kilmDialogCard").actionRow
            for (let i = 0; i < row.children.length; ++i)
                if (row.children[i].text === text)
                    return row.children[i]
            return null
        }

        function logoutCalls(ops) {
            return ops.calls.filter(function (c) { return c.operation === "logout" }).length
        }

        function test_cardShowsTheProfile_data() {
            return [
                { tag: "with a user name", profile: { displayName: "Анна Петрова", username: "anna_p" },
                  name: "Анна Петрова", username: "@anna_p" },
                { tag: "without a user name", profile: { displayName: "Анна Петрова" },
                  name: "Анна Петрова", username: "@" },
                { tag: "empty user name", profile: { displayName: "Олег", username: "" }, name: "Олег", username: "@" },
                { tag: "no display name", profile: { username: "kira" }, name: "Мой профиль", username: "@kira" }
            ]
        }
        function test_cardShowsTheProfile(data) {
            const state = createTemporaryObject(stateComponent, scene, { displayName: "", profile: data.profile })
            const opened = open(state, createTemporaryObject(fakeComponent, scene))
            compare(findChild(opened.section, "settingsName").text, data.name)
            compare(findChild(opened.section, "settingsUsername").text, data.username)
            compare(findChild(opened.section, "settingsAvatar").name, data.name)
            compare(findChild(opened.section, "settingsAvatar").radiusSize, 28)
        }

        function test_rowsListTheTopicsInOrder() {
            const opened = open(createTemporaryObject(stateComponent, scene), createTemporaryObject(fakeComponent, scene))
            const expected = [
                ["profileRow", "Профиль"],
                ["settingsRow-account", "Аккаунт"],
                ["settingsRow-notifications", "Уведомления"],
                ["settingsRow-privacy", "Конфиденциальность"],
                ["settingsRow-appearance", "Оформление"],
                ["settingsRow-chatAppearance", "Оформление чата"],
                ["settingsRow-storage", "Хранилище и данные"],
                ["settingsRow-devices", "Устройства"],
                ["logoutRow", "Выйти"]
            ]
            let lastY = -1
            for (let i = 0; i < expected.length; ++i) {
                const row = findChild(opened.section, expected[i][0])
                verify(row, expected[i][0])
                compare(row.title, expected[i][1])
                verify(row.iconName !== "", "an icon for " + expected[i][0])
                const y = row.mapToItem(opened.section, 0, 0).y
                verify(y > lastY, expected[i][0] + " comes after the row before")
                lastY = y
            }
            verify(findChild(opened.section, "logoutRow").danger)
        }

        // The card and the "Профиль" row both open the profile, as a 380-wide panel here.
        function test_profileOpensAsAPanel_data() {
            return [{ tag: "card", opener: "profileCard" }, { tag: "row", opener: "profileRow" }]
        }
        function test_profileOpensAsAPanel(data) {
            const state = createTemporaryObject(stateComponent, scene)
            const opened = open(state, createTemporaryObject(fakeComponent, scene))
            mouseClick(findChild(opened.section, data.opener))
            tryVerify(function () { return opened.nav.currentPage && opened.nav.currentPage.objectName === "ProfilePage" })
            const route = findChild(opened.nav, "panelRoute")
            verify(route, "shown as a panel")
            compare(findChild(route, "panelSheet").width, 380)
            compare(opened.nav.currentPage.appState, state)
            compare(findChild(opened.nav.currentPage, "profileUsername").text, "@anna_p")
        }

        function test_topicRowsOpenTheirScreens_data() {
            return [
                { tag: "account", row: "settingsRow-account", page: "SettingsDetail", kind: "account", title: "Аккаунт" },
                { tag: "privacy", row: "settingsRow-privacy", page: "SettingsDetail", kind: "privacy", title: "Конфиденциальность" },
                { tag: "chat appearance", row: "settingsRow-chatAppearance", page: "SettingsDetail", kind: "chatAppearance", title: "Оформление чата" },
                { tag: "storage", row: "settingsRow-storage", page: "SettingsDetail", kind: "storage", title: "Хранилище и данные" },
                { tag: "devices", row: "settingsRow-devices", page: "SettingsDetail", kind: "devices", title: "Устройства" }
            ]
        }
        function test_topicRowsOpenTheirScreens(data) {
            const opened = open(createTemporaryObject(stateComponent, scene), createTemporaryObject(fakeComponent, scene))
            const home = opened.nav.currentPage
            const row = findChild(opened.section, data.row)
            row.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            tryVerify(function () { return opened.nav.currentPage !== home && !opened.nav.busy })
            const page = opened.nav.currentPage
            compare(page.objectName, data.page)
            if (data.kind) {
                compare(page.kind, data.kind)
                compare(findChild(page, "title").text, data.title)
            }
            // Escape goes back to the section
            keyClick(Qt.Key_Escape)
            tryVerify(function () { return opened.nav.depth === 1 && !opened.nav.busy })
        }

        function test_logoutAsksAndOnlyYesSignsOut_data() {
            return [
                { tag: "Отмена", how: "cancel", calls: 0 },
                { tag: "Escape", how: "escape", calls: 0 },
                { tag: "tap outside", how: "barrier", calls: 0 },
                { tag: "Выйти", how: "yes", calls: 1 }
            ]
        }
        function test_logoutAsksAndOnlyYesSignsOut(data) {
            const ops = createTemporaryObject(fakeComponent, scene)
            const opened = open(createTemporaryObject(stateComponent, scene), ops)
            const row = findChild(opened.section, "logoutRow")
            mouseClick(row)
            waitForDialog()
            const layer = dialogLayer()
            compare(layer.title, "Выйти из аккаунта?")
            compare(layer.message, "На этом устройстве потребуется снова войти по коду из email.")
            verify(dialogButton("Отмена"))
            verify(dialogButton("Выйти").danger)
            if (data.how === "cancel")
                mouseClick(dialogButton("Отмена"))
            else if (data.how === "escape")
                keyClick(Qt.Key_Escape)
            else if (data.how === "barrier")
                mouseClick(layer, 5, 5)
            else
                mouseClick(dialogButton("Выйти"))
            tryVerify(function () { return dialogLayer() === null })
            // the answer reaches the section a moment after the dialog has gone
            if (data.calls > 0)
                tryVerify(function () { return logoutCalls(ops) === data.calls })
            else
                wait(150)
            compare(logoutCalls(ops), data.calls)
            compare(row.enabled, data.calls === 0, "the row waits while signing out")
        }

        // While a sign-out runs, the row cannot start another; a failure says why and frees it.
        function test_failedLogoutShowsWhyAndAllowsAnother() {
            const ops = createTemporaryObject(fakeComponent, scene)
            const opened = open(createTemporaryObject(stateComponent, scene), ops)
            const row = findChild(opened.section, "logoutRow")
            row.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            waitForDialog()
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Tab)
            verify(dialogButton("Выйти").activeFocus)
            keyClick(Qt.Key_Space)
            tryVerify(function () { return logoutCalls(ops) === 1 })
            tryVerify(function () { return dialogLayer() === null })
            verify(!row.enabled)
            mouseClick(row)
            wait(300)
            verify(dialogLayer() === null, "no second dialog while signing out")
            ops.last().fail("Нет соединения с сервером.")
            verify(row.enabled)
            const notice = findChild(scene.Window.window.contentItem, "kilmNotice")
            verify(notice, "the failure is told")
            compare(notice.text, "Нет соединения с сервером.")
            mouseClick(row)
            waitForDialog()
            mouseClick(dialogButton("Выйти"))
            tryVerify(function () { return logoutCalls(ops) === 2 })
        }
    }
}
