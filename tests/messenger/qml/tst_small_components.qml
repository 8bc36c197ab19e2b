import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Kestalunid

// The connection banner's retry button and the profile quick action: named for screen
// readers, pressed with the mouse, Enter or Space, and idle without an action.
Item {
    id: scene
    width: 600
    height: 400

    Component {
        id: bannerComponent
        ConnectionBanner {
            property int retries: 0
            width: 360
            retryAction: function () { retries++ }
        }
    }
    Component {
        id: quickActionComponent
        ProfileQuickAction {
            property int taps: 0
            x: 20
            y: 200
            iconName: "phone"
            label: "Звонок"
            tapAction: function () { taps++ }
        }
    }

    TestCase {
        name: "SmallComponents"
        when: windowShown

        function press(item, how) {
            if (how === "click") {
                mouseClick(item)
            } else {
                item.forceActiveFocus(Qt.TabFocusReason)
                verify(item.visualFocus)
                keyClick(how === "Enter" ? Qt.Key_Return : Qt.Key_Space)
            }
        }

        function test_bannerRetries_data() {
            return [{ tag: "click", how: "click" }, { tag: "Enter", how: "Enter" }, { tag: "Space", how: "Space" }]
        }
        function test_bannerRetries(data) {
            const banner = createTemporaryObject(bannerComponent, scene)
            waitForRendering(banner)
            compare(banner.Accessible.name, "Сервер недоступен. Показаны сохранённые данные.")
            compare(findChild(banner, "connectionBannerText").text, "Сервер недоступен. Показаны сохранённые данные.")
            const retry = findChild(banner, "connectionRetry")
            compare(retry.Accessible.name, "Повторить")
            compare(retry.ToolTip.text, "Повторить")
            press(retry, data.how)
            compare(banner.retries, 1)
        }

        function test_bannerWithoutActionCannotBePressed() {
            const banner = createTemporaryObject(bannerComponent, scene, { retryAction: null })
            const retry = findChild(banner, "connectionRetry")
            verify(!retry.enabled)
            mouseClick(retry)
            compare(banner.retries, 0)
        }

        function test_quickActionRuns_data() {
            return [{ tag: "click", how: "click" }, { tag: "Enter", how: "Enter" }, { tag: "Space", how: "Space" }]
        }
        function test_quickActionRuns(data) {
            const action = createTemporaryObject(quickActionComponent, scene)
            waitForRendering(action)
            compare(action.Accessible.name, "Звонок")
            const box = findChild(action, "quickActionBox")
            compare(box.width, 50)
            compare(box.height, 44)
            press(action, data.how)
            compare(action.taps, 1)
            // the label under the box takes taps too
            mouseClick(action, action.width / 2, action.height - 3)
            compare(action.taps, 2)
        }
    }
}
