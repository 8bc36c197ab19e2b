import QtQuick
import QtTest
import QtQuick.Controls
import Kestalunid

// The app root: home by session state, appearance applied, pages presented by width.
Item {
    id: root
    width: 1280
    height: 720
    // Pages of the tests that have been destroyed.
    property int pagesGone: 0

    Component {
        id: stateComponent
        QtObject {
            property bool signedIn: false
            property bool needsProfile: false
            property var appearance: ({})
        }
    }
    Component { id: appComponent; KestalunidApp { anchors.fill: parent } }
    Component { id: fileDialogComponent; KilmFileDialog { title: "Выбрать файл" } }
    Component {
        id: profileLike
        Item {
            property bool prefersPanel: true
            property int panelWidth: 380
            Component.onDestruction: root.pagesGone++
        }
    }
    Component { id: plainPage; Item { objectName: "plainPage"; Component.onDestruction: root.pagesGone++ } }
    Component {
        id: pageWithCornerButton
        Item {
            property int clicks: 0
            MouseArea {
                objectName: "cornerButton"
                width: 48
                height: 48
                onClicked: parent.clicks++
            }
        }
    }

    TestCase {
        name: "AppRoot"
        when: windowShown

        function cleanup() {
            // a layer left by a failed test must not swallow the next test's taps
            const top = root.Window.window.contentItem
            for (let layer = findChild(top, "kilmDialogLayer"); layer; layer = findChild(top, "kilmDialogLayer"))
                { layer.objectName = ""; layer.destroy() }
            wait(0)
        }

        function makeApp(state) {
            const app = createTemporaryObject(appComponent, root, { appState: state })
            verify(app)
            return app
        }

        function homeOf(app) {
            return findChild(app, "homeLoader").item
        }

        function test_homeFollowsSessionState() {
            const state = createTemporaryObject(stateComponent, root)
            const app = makeApp(state)
            compare(app.homeName, "AuthPage")
            compare(homeOf(app).objectName, "AuthPage")
            verify(!homeOf(app).registration, "sign-in mode, not registration")
            state.signedIn = true
            state.needsProfile = true
            compare(homeOf(app).objectName, "RegistrationPage")
            state.needsProfile = false
            compare(homeOf(app).objectName, "HomeShell")
            state.signedIn = false
            compare(homeOf(app).objectName, "AuthPage")
        }

        function test_defaultsGiveAccentAndScaleOne() {
            const app = makeApp(createTemporaryObject(stateComponent, root))
            verify(Qt.colorEqual(app.accent, "#2AABEE"))
            compare(app.textScale, 1.0)
            compare(Kilm.textScale, 1.0)
            verify(app.dark)
        }

        function test_fontSize21ScalesTextBy1_5() {
            const state = createTemporaryObject(stateComponent, root, { appearance: { fontSize: 21 } })
            makeApp(state)
            compare(Kilm.textScale, 1.5)
            compare(Kilm.kilmText(14).pixelSize, 21)
        }

        function test_lightThemeAndAccent() {
            const state = createTemporaryObject(stateComponent, root,
                                                { appearance: { theme: "Светлая", accent: 0xFF8B5CF6 } })
            const app = makeApp(state)
            verify(!app.dark)
            verify(Qt.colorEqual(Kilm.theme.background, "#F5F5F7"))
            verify(Qt.colorEqual(Kilm.theme.accent, "#8B5CF6"))
        }

        function test_backgroundClamps_data() {
            return [
                { tag: "low opacity, high shade", opacity: 0.05, shade: 0.95, drawnOpacity: 0.1, drawnShade: 0.8 },
                { tag: "high opacity, negative shade", opacity: 1.4, shade: -0.3, drawnOpacity: 1.0, drawnShade: 0.0 },
                { tag: "defaults", opacity: undefined, shade: undefined, drawnOpacity: 0.45, drawnShade: 0.35 }
            ]
        }
        function test_backgroundClamps(data) {
            const appearance = { appBackgroundImage: KilmSupport.asset("branding/kestalunid_icon.png").toString() }
            if (data.opacity !== undefined) appearance.appBackgroundOpacity = data.opacity
            if (data.shade !== undefined) appearance.appBackgroundShade = data.shade
            const app = makeApp(createTemporaryObject(stateComponent, root, { appearance: appearance }))
            const picture = findChild(app, "backgroundPicture")
            tryVerify(function () { return picture.status === Image.Ready })
            compare(picture.opacity, data.drawnOpacity)
            compare(findChild(app, "backgroundShade").opacity, data.drawnShade)
            verify(findChild(app, "backgroundShade").visible)
            verify(Qt.colorEqual(Kilm.theme.background, "transparent"), "screens see the picture")
        }

        function test_brokenBackgroundFallsBackToPlain_data() {
            return [
                { tag: "missing file", path: "/nonexistent/background.jpg" },
                { tag: "not a picture", path: Qt.resolvedUrl("tst_app_root.qml").toString() },
                { tag: "a number", path: 42 }
            ]
        }
        function test_brokenBackgroundFallsBackToPlain(data) {
            const app = makeApp(createTemporaryObject(stateComponent, root,
                                                      { appearance: { appBackgroundImage: data.path } }))
            const picture = findChild(app, "backgroundPicture")
            tryVerify(function () { return picture.status !== Image.Loading })
            verify(!picture.visible)
            verify(!findChild(app, "backgroundShade").visible)
            verify(Qt.colorEqual(findChild(app, "backdrop").color, "#09090B"), "plain theme background")
        }

        // The appearance reaches the root as typed values: the session's own when it has them.
        function test_takesTheSessionsAppearanceValues() {
            const values = createTemporaryQmlObject("import Kestalunid; Appearance { map: ({ accent: 4287323382, fontSize: 21 }) }", root)
            const state = createTemporaryQmlObject("import QtQuick; QtObject { property bool signedIn: false; property bool needsProfile: false; property QtObject appearanceValues }", root)
            state.appearanceValues = values
            const app = makeApp(state)
            compare(app.look, values)
            compare(Kilm.appearance, values)
            verify(Qt.colorEqual(Kilm.theme.accent, "#8B5CF6"))
            compare(Kilm.textScale, 1.5)
            values.map = { theme: "Светлая" }
            verify(!app.dark)
            verify(Qt.colorEqual(Kilm.theme.background, "#F5F5F7"))
        }

        // A file dialog is Qt Quick's own, drawn in the theme's colours, and follows a change
        // of the theme.
        function test_fileDialogTakesTheThemesPalette() {
            const state = createTemporaryObject(stateComponent, root, { appearance: { theme: "Светлая" } })
            makeApp(state)
            const dialog = createTemporaryObject(fileDialogComponent, root)
            dialog.open()
            tryVerify(function () { return dialog.visible })
            const overlay = root.Overlay.overlay
            let popup = null
            for (let i = 0; i < overlay.children.length; ++i)
                if (overlay.children[i].visible)
                    popup = overlay.children[i]
            verify(popup !== null, "drawn in the window, not by the system")
            verify(Qt.colorEqual(popup.palette.window, "#FFFFFF"))
            verify(Qt.colorEqual(popup.palette.windowText, "#18181B"))
            state.appearance = {}
            verify(Qt.colorEqual(popup.palette.window, "#141418"))
            verify(Qt.colorEqual(popup.palette.windowText, "#F4F4F5"))
            verify(Qt.colorEqual(popup.palette.highlight, "#2AABEE"))
            dialog.reject()
            tryVerify(function () { return !dialog.visible })
        }

        function test_removingBackgroundRestoresOpaqueScreens() {
            const state = createTemporaryObject(stateComponent, root,
                                                { appearance: { appBackgroundImage: "/x.png" } })
            makeApp(state)
            verify(Qt.colorEqual(Kilm.theme.background, "transparent"))
            state.appearance = {}
            verify(Qt.colorEqual(Kilm.theme.background, "#09090B"))
        }

        function test_panelFromWidth850_data() {
            return [
                { tag: "850 wide: panel", width: 850, panel: true },
                { tag: "849 wide: full page", width: 849, panel: false },
                { tag: "1280 wide: panel", width: 1280, panel: true }
            ]
        }
        function test_panelFromWidth850(data) {
            const app = makeApp(createTemporaryObject(stateComponent, root, { signedIn: true }))
            app.anchors.fill = undefined
            app.width = data.width
            app.height = 700
            const page = Kilm.openPage(homeOf(app), profileLike)
            verify(page)
            const route = findChild(app, "panelRoute")
            if (data.panel) {
                verify(route !== null)
                compare(findChild(route, "panelSheet").width, 380)
                compare(findChild(route, "panelSheet").radius, 16)
                compare(findChild(route, "panelBarrier").Accessible.name, "Закрыть панель")
                tryCompare(findChild(route, "panelSheet"), "x", data.width - 380)
                compare(findChild(route, "panelSheet").y, 20)
                compare(findChild(route, "panelSheet").height, 700 - 40)
            } else {
                verify(route === null)
                compare(app.navigator.depth, 2)
            }
        }

        function test_panelFlagAndDefaultPanelWidth() {
            const app = makeApp(createTemporaryObject(stateComponent, root, { signedIn: true }))
            Kilm.openPage(homeOf(app), plainPage, { panel: true })
            const route = findChild(app, "panelRoute")
            verify(route !== null)
            compare(findChild(route, "panelSheet").width, 400)
            // a tap on the barrier closes the panel
            mouseClick(findChild(route, "panelBarrier"), 20, 20)
            tryVerify(function () { return findChild(app, "panelRoute") === null })
        }

        function test_plainPageOpensFullScreen() {
            const app = makeApp(createTemporaryObject(stateComponent, root, { signedIn: true }))
            const page = Kilm.openPage(homeOf(app), plainPage)
            compare(app.navigator.depth, 2)
            verify(findChild(app, "panelRoute") === null)
            tryCompare(page, "x", 0)
            app.navigator.close()
            tryCompare(app.navigator, "depth", 1)
        }

        function test_noAnimationWhenMotionIsOff() {
            const app = makeApp(createTemporaryObject(stateComponent, root,
                                                      { signedIn: true, appearance: { animations: false } }))
            compare(app.navigator.motionFor(homeOf(app)), 0)
            const page = Kilm.openPage(homeOf(app), plainPage)
            compare(page.x, 0, "no slide: in place at once")
            Kilm.openPage(homeOf(app), profileLike)
            const route = findChild(app, "panelRoute")
            compare(findChild(route, "panelSheet").x, app.width - 380, "panel without sliding")
        }

        // A page that is closed in any way is destroyed: nothing of it (timers, requests)
        // outlives it.
        function test_closedPagesAreDestroyed_data() {
            return [
                { tag: "close", panel: false, how: "close" },
                { tag: "back to the home", panel: false, how: "popToFirst" },
                { tag: "Escape", panel: false, how: "Escape" },
                { tag: "Alt+Left", panel: false, how: "Alt+Left" },
                { tag: "panel closed", panel: true, how: "close" },
                { tag: "panel: barrier", panel: true, how: "barrier" },
                { tag: "panel: Escape", panel: true, how: "Escape" },
                { tag: "panel, back to the home", panel: true, how: "popToFirst" }
            ]
        }
        function test_closedPagesAreDestroyed(data) {
            const app = makeApp(createTemporaryObject(stateComponent, root, { signedIn: true }))
            const gone = root.pagesGone
            const page = Kilm.openPage(homeOf(app), data.panel ? profileLike : plainPage)
            verify(page)
            compare(app.navigator.depth, 2)
            tryCompare(app.navigator, "busy", false)
            if (data.how === "close")
                app.navigator.close()
            else if (data.how === "popToFirst")
                app.navigator.popToFirst()
            else if (data.how === "Escape")
                keyClick(Qt.Key_Escape)
            else if (data.how === "Alt+Left")
                keyClick(Qt.Key_Left, Qt.AltModifier)
            else
                mouseClick(findChild(app, "panelBarrier"), 20, 20)
            tryCompare(app.navigator, "depth", 1)
            tryCompare(root, "pagesGone", gone + 1)
            verify(homeOf(app).visible)
            compare(homeOf(app).parent.opacity, 1)
            compare(homeOf(app).parent.x, 0)
        }

        // The edge from which a page is dragged back takes no clicks: the control under it
        // gets them.
        function test_edgeLetsClicksThrough() {
            const app = makeApp(createTemporaryObject(stateComponent, root, { signedIn: true }))
            const page = Kilm.openPage(homeOf(app), pageWithCornerButton)
            tryCompare(app.navigator, "busy", false)
            mouseClick(findChild(page, "cornerButton"), 4, 24)
            compare(page.clicks, 1)
            compare(app.navigator.depth, 2)
            // a drag from the edge still goes back
            mouseDrag(findChild(app, "edgeDrag"), 5, 300, app.width * 0.6, 0)
            tryCompare(app.navigator, "depth", 1)
        }

        // The dialog with the keyboard alone: Tab goes round its actions, Enter presses the
        // focused one (or the filled, else the last), Escape dismisses.
        function test_dialogWithTheKeyboard_data() {
            return [
                { tag: "Enter", keys: [Qt.Key_Return], result: true },
                { tag: "Escape", keys: [Qt.Key_Escape], result: undefined },
                { tag: "Tab, Enter", keys: [Qt.Key_Tab, Qt.Key_Return], result: false },
                { tag: "Tab, Tab, Space", keys: [Qt.Key_Tab, Qt.Key_Tab, Qt.Key_Space], result: true },
                { tag: "Shift+Tab, Enter", keys: [Qt.Key_Backtab, Qt.Key_Return], result: true }
            ]
        }
        function test_dialogWithTheKeyboard(data) {
            const app = makeApp(createTemporaryObject(stateComponent, root))
            let result = "pending"
            Kilm.showKilmDialog(app, "Выйти из аккаунта?", "", function () {
                return [{ text: "Отмена", result: false }, { text: "Выйти", result: true, danger: true }]
            }).then(function (value) { result = value })
            wait(250)
            for (let i = 0; i < data.keys.length; ++i)
                keyClick(data.keys[i])
            tryVerify(function () { return result !== "pending" })
            compare(result, data.result)
        }

        function test_dialogResolvesWithTheChosenAction() {
            const app = makeApp(createTemporaryObject(stateComponent, root))
            let result = "pending"
            Kilm.showKilmDialog(app, "Удалить чат?", "Это нельзя отменить.", function (dialog) {
                return [{ text: "Отмена", result: false }, { text: "Удалить", result: true, danger: true }]
            }).then(function (value) { result = value })
            const layer = findChild(root.Window.window.contentItem, "kilmDialogLayer")
            verify(layer)
            wait(250)
            let yes = null
            const row = findChild(layer, "kilmDialogCard").actionRow
            for (let i = 0; i < row.children.length; ++i)
                if (row.children[i].text === "Удалить")
                    yes = row.children[i]
            verify(yes)
            mouseClick(yes)
            tryVerify(function () { return result === true })
            tryVerify(function () { return findChild(root.Window.window.contentItem, "kilmDialogLayer") === null })
        }

        function test_dialogDismissedByBarrierGivesNothing() {
            const app = makeApp(createTemporaryObject(stateComponent, root))
            let result = "pending"
            Kilm.showKilmDialog(app, "Выйти?", "", function () { return [{ text: "Да", result: true }] })
                .then(function (value) { result = value })
            const layer = findChild(root.Window.window.contentItem, "kilmDialogLayer")
            wait(250)
            mouseClick(layer, 5, 5)
            tryVerify(function () { return result === undefined })
        }
    }
}
