import QtQuick
import QtTest
import Kestalunid

// The in-app notification: the time label stays on screen whatever the title, the body stops
// after two lines, the whole banner (gaps included) is one button, and an upward swipe
// dismisses it while a short or downward one does not.
Item {
    id: scene
    width: 600
    height: 400

    Component {
        id: bannerComponent
        MessageNotification {
            property int taps: 0
            property int dismissals: 0
            x: 12
            y: 40
            width: 360
            title: "Анна"
            body: "Привет"
            avatarName: "Анна Петрова"
            tapAction: function () { taps++ }
            onDismissed: dismissals++
        }
    }

    TestCase {
        name: "MessageNotification"
        when: windowShown

        function make(properties) {
            const banner = createTemporaryObject(bannerComponent, scene, properties || {})
            verify(banner)
            waitForRendering(banner)
            return banner
        }

        // The part of `item` that lies inside the banner, in the banner's coordinates.
        function boxIn(banner, item) {
            const p = item.mapToItem(banner, 0, 0)
            return { left: p.x, right: p.x + item.width, top: p.y, bottom: p.y + item.height }
        }

        function test_timeLabelStaysWhateverTheTitle_data() {
            return [
                { tag: "short title", title: "Анна", truncated: false },
                { tag: "long title", title: "Рабочая группа по запуску нового продукта в трёх городах одновременно", truncated: true },
                { tag: "one long word", title: "Ааааааааааааааааааааааааааааааааааааааааааааааааааааааааааа", truncated: true }
            ]
        }
        function test_timeLabelStaysWhateverTheTitle(data) {
            const banner = make({ title: data.title })
            const title = findChild(banner, "notificationTitle")
            const time = findChild(banner, "notificationTime")
            compare(time.text, "сейчас")
            compare(title.truncated, data.truncated)
            compare(title.lineCount, 1)
            const t = boxIn(banner, title)
            const s = boxIn(banner, time)
            // the time is drawn whole inside the banner, after the title
            verify(s.left >= t.right, "time starts after the title ends")
            verify(s.right <= banner.width - banner.rightPadding + 0.5, "time ends inside the banner")
            verify(time.contentWidth <= time.width + 0.5)
            verify(time.width > 20)
        }

        function test_bodyStopsAfterTwoLines_data() {
            return [
                { tag: "one line", body: "Привет! Как дела?", lines: 1, truncated: false },
                { tag: "many lines", body: "Коллеги, я выложил обновлённую презентацию и таблицу с бюджетом, посмотрите, пожалуйста, до вечера — завтра утром её надо отправить руководству, а потом ещё обсудить сроки запуска", lines: 2, truncated: true }
            ]
        }
        function test_bodyStopsAfterTwoLines(data) {
            const banner = make({ body: data.body })
            const body = findChild(banner, "notificationBody")
            compare(body.lineCount, data.lines)
            compare(body.truncated, data.truncated)
            // the banner grows with the body and no further
            verify(boxIn(banner, body).bottom <= banner.height - banner.bottomPadding + 0.5)
        }

        function test_noPictureShowsTheInitials() {
            const banner = make({ avatarUrl: null, avatarName: "Анна Петрова" })
            const avatar = findChild(banner, "notificationAvatar")
            verify(!avatar.showsPicture)
            const initials = findChild(avatar, "initials")
            verify(initials.visible)
            compare(avatar.width, 2 * 19 + 2)
        }

        // Taps anywhere on the banner run the action: on the text, on the gap between the
        // avatar and the text, on the padding, under the time.
        function test_tapAnywhereRunsTheAction_data() {
            return [
                { tag: "text", where: "text" },
                { tag: "gap between avatar and text", where: "gap" },
                { tag: "left padding", where: "padding" },
                { tag: "under the time", where: "underTime" }
            ]
        }
        function test_tapAnywhereRunsTheAction(data) {
            const banner = make({ body: "Одна строка" })
            const avatar = boxIn(banner, findChild(banner, "notificationAvatar"))
            const title = boxIn(banner, findChild(banner, "notificationTitle"))
            const time = boxIn(banner, findChild(banner, "notificationTime"))
            let x = 0, y = 0
            if (data.where === "text") {
                x = title.left + 5
                y = (title.top + title.bottom) / 2
            } else if (data.where === "gap") {
                x = avatar.right + 4
                y = banner.height / 2
                verify(x < title.left, "the point lies in the gap")
            } else if (data.where === "padding") {
                x = 4
                y = 4
            } else {
                x = time.right - 2
                y = banner.height - 4
            }
            mouseClick(banner, x, y)
            compare(banner.taps, 1)
            compare(banner.dismissals, 0)
        }

        function test_keyboardPressesTheBanner_data() {
            return [{ tag: "Space", key: Qt.Key_Space }, { tag: "Enter", key: Qt.Key_Return }]
        }
        function test_keyboardPressesTheBanner(data) {
            const banner = make({ title: "Анна", body: "Привет" })
            compare(banner.Accessible.name, "Анна, Привет")
            compare(banner.Accessible.role, Accessible.Button)
            banner.forceActiveFocus(Qt.TabFocusReason)
            verify(banner.visualFocus)
            keyClick(data.key)
            compare(banner.taps, 1)
            keyClick(Qt.Key_Escape)
            compare(banner.dismissals, 1)
        }

        function drag(banner, dy, steps) {
            const x = banner.width / 2
            const y = banner.height / 2
            mousePress(banner, x, y)
            for (let i = 1; i <= steps; ++i)
                mouseMove(banner, x, y + dy * i / steps, 16)
            mouseRelease(banner, x, y + dy, Qt.LeftButton, Qt.NoModifier, 16)
        }

        function test_swipe_data() {
            return [
                { tag: "up past the threshold", dy: -80, dismissed: 1 },
                { tag: "short slow up", dy: -14, dismissed: 0 },
                { tag: "down", dy: 80, dismissed: 0 }
            ]
        }
        function test_swipe(data) {
            const banner = make()
            drag(banner, data.dy, 8)
            compare(banner.dismissals, data.dismissed)
            // a swipe is never a tap
            compare(banner.taps, 0)
            if (data.dismissed === 0) {
                tryCompare(banner, "dragOffset", 0)
            } else {
                // it stays where the finger left it; the owner takes it away
                verify(banner.dragOffset <= -banner.dismissDistance)
            }
        }
    }
}
