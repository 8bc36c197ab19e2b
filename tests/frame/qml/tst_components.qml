import QtQuick
import QtTest
import Kestalunid

// Rules of the design-system components that catch real faults.
Item {
    id: root
    width: 900
    height: 700

    Component { id: buttonComponent; KilmButton { width: 300 } }
    Component { id: avatarComponent; Avatar {} }
    Component { id: looseButton; KilmButton {} }
    Component { id: looseField; KilmField {} }
    Component {
        id: panelComponent
        Panel {
            Item { implicitWidth: 180; height: 40 }
            Item { implicitWidth: 260; height: 40 }
        }
    }
    Component {
        id: bodyComponent
        Item {
            width: 500
            height: 400
            property alias button: button
            property alias panel: panel
            property alias field: field
            property alias picture: picture
            PageBody {
                KilmButton { id: button; label: "Сохранить" }
                Panel { id: panel; KilmListRow { title: "Устройства" } }
                KilmField { id: field; label: "Имя" }
                Rectangle { id: picture; width: 96; height: 96 }
            }
        }
    }
    Component { id: splashComponent; SplashPage { width: 600; height: 500 } }
    Component { id: userAvatarComponent; UserAvatar {} }
    Component {
        id: motionTree
        KilmMotion {
            property alias inner: inner
            property alias press: press
            width: 100; height: 100
            Item {
                Item { id: inner; property bool allowed: KilmMotion.allowed }
                KilmPressScale { id: press; width: 50; height: 50 }
            }
        }
    }
    Component { id: looseItem; Item { property bool allowed: KilmMotion.allowed } }
    Component {
        id: tapTarget
        MouseArea { anchors.fill: parent; property int taps: 0; onClicked: taps++ }
    }

    TestCase {
        name: "Components"
        when: windowShown

        function cleanup() {
            KilmPlatform.reduceMotion = false
            KilmPlatform.accessibleNavigation = false
        }

        function test_busyButtonShowsIndicatorAndIgnoresTaps() {
            let taps = 0
            const button = createTemporaryObject(buttonComponent, root,
                                                 { label: "Войти", busy: true, tapAction: function () { taps++ } })
            verify(button)
            verify(findChild(button, "busyIndicator").visible)
            mouseClick(button)
            button.tap()
            compare(taps, 0)
            button.busy = false
            verify(!findChild(button, "busyIndicator").visible)
            mouseClick(button)
            compare(taps, 1)
        }

        function test_splashShowsAStoppedStartWithRetry() {
            const splash = createTemporaryObject(splashComponent, root)
            const retry = findChild(splash, "retryStart")
            verify(!retry.visible)
            let retries = 0
            splash.retry.connect(function () { retries++ })
            splash.failure = "Связка ключей не выдала ключ защищённого хранилища."
            verify(retry.visible)
            compare(retry.label, "Повторить")
            compare(findChild(splash, "startFailure").text, splash.failure)
            mouseClick(retry)
            compare(retries, 1)
            splash.failure = ""
            verify(!retry.visible)
        }

        // WCAG contrast of two colours (1 to 21).
        function contrast(a, b) {
            function channel(c) { return c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4) }
            function luminance(c) { return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b) }
            const la = luminance(a), lb = luminance(b)
            return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
        }

        // The busy ring stands out from the busy button (at least 3:1), in every theme and
        // with light and dark accents.
        function test_busyRingIsVisibleOnItsButton_data() {
            return [
                { tag: "dark, default accent", dark: true, accent: "#2AABEE" },
                { tag: "light, default accent", dark: false, accent: "#2AABEE" },
                { tag: "dark, violet", dark: true, accent: "#8B5CF6" },
                { tag: "light, amber", dark: false, accent: "#F59E0B" }
            ]
        }
        function test_busyRingIsVisibleOnItsButton(data) {
            const saved = Kilm.theme
            Kilm.theme = Kilm.kilmTheme(data.dark, data.accent)
            const button = createTemporaryObject(buttonComponent, root, { label: "Войти", busy: true, tapAction: function () {} })
            const ring = findChild(button, "busyIndicator")
            const ratio = contrast(ring.color, button.background.color)
            Kilm.theme = saved
            verify(ratio >= 3, "contrast " + ratio.toFixed(2))
        }

        function test_buttonWithoutActionIsDisabled() {
            const button = createTemporaryObject(buttonComponent, root, { label: "Войти" })
            verify(!button.active)
            compare(Qt.colorEqual(button.style.color, Kilm.secondaryText), true)
            mouseClick(button) // nothing to call, nothing breaks
        }

        function test_buttonHeightFollowsWindowWidth() {
            const button = createTemporaryObject(buttonComponent, root, { label: "x", tapAction: function () {} })
            compare(button.height, button.Window.window.width >= 700 ? 48 : 50)
        }

        // Components take their size from their content, not from the item they are put in.
        function test_componentsSizeThemselvesFromTheirContent() {
            const brief = createTemporaryObject(looseButton, root, { label: "Да" })
            const wide = createTemporaryObject(looseButton, root, { label: "Зарегистрироваться сейчас" })
            verify(brief.width > 32 && brief.width < wide.width, brief.width + " < " + wide.width)
            verify(wide.width < root.width)
            const withIcon = createTemporaryObject(looseButton, root, { label: "Да", iconName: "edit" })
            compare(withIcon.width, brief.width + 30)

            const field = createTemporaryObject(looseField, root, { label: "Имя" })
            compare(field.width, 240)
            const hinted = createTemporaryObject(looseField, root, { hint: "Расскажите немного о себе, о работе и увлечениях" })
            verify(hinted.width > 240 && hinted.width < root.width)
            verify(field.height > field.input.height, "the caption above the input")
            compare(hinted.input.width, hinted.width)

            const panel = createTemporaryObject(panelComponent, root)
            compare(panel.width, 260)
            compare(panel.height, 80 + 1 + 20)
        }

        // A page body gives its rows its width; a child that chose one keeps it.
        function test_pageBodyStretchesRowsWithoutAWidth() {
            const body = createTemporaryObject(bodyComponent, root)
            compare(body.button.width, 460)
            compare(body.panel.width, 460)
            compare(body.field.width, 460)
            compare(body.field.input.width, 460)
            compare(body.picture.width, 96)
            body.width = 400
            compare(body.button.width, 360)
        }

        function test_noticeIgnoresTapsAndLeavesAfter2300ms() {
            const target = createTemporaryObject(tapTarget, root)
            const notice = Kilm.notice(root, "Скопировано")
            verify(notice)
            compare(notice.text, "Скопировано")
            // a tap on the notice box goes to the screen below
            const box = notice.children[0]
            const centre = box.mapToItem(root, box.width / 2, box.height / 2)
            mouseClick(root, centre.x, centre.y)
            compare(target.taps, 1)
            wait(2000)
            verify(findChild(root.Window.window.contentItem, "kilmNotice") !== null, "still shown at 2.0 s")
            tryVerify(function () { return findChild(root.Window.window.contentItem, "kilmNotice") === null }, 1500,
                      "removed at 2.3 s")
        }

        function test_severalNoticesKeepTheirOwnTimers() {
            const first = Kilm.notice(root, "один")
            wait(1000)
            const second = Kilm.notice(root, "два")
            tryVerify(function () { return first === null || first.parent === null || !first.visible || !first.text }, 2000)
            compare(second.text, "два")
        }

        function test_motionAllowedFollowsFlagAndPlatform() {
            const tree = createTemporaryObject(motionTree, root, { animations: true })
            verify(tree.inner.allowed)
            tree.animations = false
            verify(!tree.inner.allowed)
            verify(!KilmPlatform.motionAllowed(tree.inner))
            tree.animations = true
            verify(tree.inner.allowed)
            KilmPlatform.reduceMotion = true
            verify(!tree.inner.allowed, "the platform asks for no animations")
            verify(!KilmPlatform.motionAllowed(tree.inner))
        }

        function test_motionAllowedWithoutKilmMotionAbove() {
            const item = createTemporaryObject(looseItem, root)
            verify(item.allowed)
            KilmPlatform.reduceMotion = true
            verify(!item.allowed)
        }

        function test_pressFeedbackIgnoresTheUserFlag() {
            const tree = createTemporaryObject(motionTree, root, { animations: false })
            verify(tree.press.motion, "press feedback still animates when only the user's flag is off")
            KilmPlatform.accessibleNavigation = true
            verify(!tree.press.motion)
            verify(!Format._motionAllowed())
        }

        function test_pressScaleShrinksWhilePressed() {
            const tree = createTemporaryObject(motionTree, root, {})
            let taps = 0
            tree.press.tapAction = function () { taps++ }
            mousePress(tree.press, 10, 10)
            verify(tree.press.pressed)
            mouseRelease(tree.press, 10, 10)
            verify(!tree.press.pressed)
            compare(taps, 1)
        }

        function test_initials_data() {
            return [
                { tag: "three words, extra spaces", name: "  анна   мария  петрова ", initials: "АМ" },
                { tag: "spaces only", name: "     ", initials: "?" },
                { tag: "empty", name: "", initials: "?" },
                { tag: "emoji first", name: "😀 смайлик", initials: "😀С" },
                { tag: "surrogate pair letter", name: "𝓩oe", initials: "𝓩" }
            ]
        }
        function test_initials(data) {
            const avatar = createTemporaryObject(avatarComponent, root, { name: data.name, radiusSize: 20 })
            compare(avatar.initials, data.initials)
        }

        function test_avatarColour() {
            verify(Qt.colorEqual(Kilm._avatarColor(""), "#A78BFA"))
            verify(Qt.colorEqual(Kilm._avatarColor("\u0007"), "#14B8A6"))
            verify(Qt.colorEqual(Kilm._avatarColor("😀"), "#F59E0B"))
            verify(Qt.colorEqual(Kilm._avatarColor(null), "#A78BFA"))
        }

        function test_userAvatarFallsBackToInitials_data() {
            return [
                { tag: "empty url", url: "" },
                { tag: "missing file", url: "/nonexistent/picture.png" },
                { tag: "not a picture", url: Qt.resolvedUrl("tst_components.qml").toString() },
                { tag: "null", url: null },
                // a picture of this computer named by server data: never read
                { tag: "local path from the server", url: "/usr/share/pixmaps/debian-logo.png" },
                { tag: "file url from the server", url: "file:///usr/share/pixmaps/debian-logo.png" },
                { tag: "http", url: "http://127.0.0.1:1/a.png" }
            ]
        }
        function test_userAvatarFallsBackToInitials(data) {
            const avatar = createTemporaryObject(userAvatarComponent, root,
                                                 { name: "Олег Иванов", avatarUrl: data.url, radiusSize: 20 })
            tryVerify(function () { return findChild(avatar, "picture").status !== RoundedImage.Loading })
            verify(findChild(avatar, "initials").visible)
            verify(!findChild(avatar, "picture").visible)
            compare(findChild(avatar, "initials").initials, "ОИ")
        }

        // The same local file shows when the user picked it (a preview), not when a server names it.
        function test_userAvatarLocalPictureOnlyWhenPicked() {
            const icon = KilmSupport.asset("branding/kestalunid_icon.png").toString()
            verify(KilmSupport.remotePictureSource(icon).toString() !== "")
            compare(KilmSupport.remotePictureSource("/etc/passwd").toString(), "")
            compare(KilmSupport.remotePictureSource("file:///etc/passwd").toString(), "")
            compare(KilmSupport.remotePictureSource(icon + "/../../../../etc/passwd").toString(), "")
            compare(KilmSupport.remotePictureSource("https://example.ru/a.png").toString(), "https://example.ru/a.png")
            compare(KilmSupport.remotePictureSource("HTTPS://example.ru/a.png").toString(), "https://example.ru/a.png")
            const picked = createTemporaryObject(userAvatarComponent, root,
                { name: "Олег", avatarUrl: icon.replace("file://", ""), localPicture: true, radiusSize: 20 })
            tryVerify(function () { return picked.showsPicture })
        }

        function test_userAvatarShowsPictureAndOnlineDot() {
            const avatar = createTemporaryObject(userAvatarComponent, root,
                { name: "Олег", avatarUrl: KilmSupport.asset("branding/kestalunid_icon.png").toString(),
                  radiusSize: 20, online: true })
            tryVerify(function () { return avatar.showsPicture })
            verify(!findChild(avatar, "initials").visible)
            compare(avatar.width, 42)
            verify(findChild(avatar, "onlineDot").visible)
        }

        function test_kilmTextDefaults() {
            const style = Kilm.kilmText(15)
            verify(Qt.colorEqual(style.color, "#F4F4F5"))
            compare(style.height, 1.3)
            compare(style.weight, Font.Normal)
            compare(style.font.family, Kilm.fontFamily)
        }

        function test_themeTokens() {
            const dark = Kilm.kilmTheme(true, "#FF2AABEE")
            const light = Kilm.kilmTheme(false, "#FF8B5CF6")
            verify(Qt.colorEqual(dark.surface, "#141418"))
            verify(Qt.colorEqual(dark.background, "#09090B"))
            verify(Qt.colorEqual(light.surface, "#FFFFFF"))
            verify(Qt.colorEqual(light.background, "#F5F5F7"))
            verify(Qt.colorEqual(light.primary, "#8B5CF6"))
            compare(Kilm.fontFamily, "Geist")
        }
    }
}
