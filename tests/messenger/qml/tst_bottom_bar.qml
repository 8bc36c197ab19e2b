import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Kestalunid

// The bottom bar: tabs found by key, the selected one marked for screen readers and drawn
// with its bar, choices reported to the owner, and the keyboard: Tab lands on the current
// tab, Left/Right move, Enter/Space choose.
Item {
    id: scene
    width: 420
    height: 300

    Component {
        id: barComponent
        Item {
            property alias bar: bar
            property var chosen: []
            anchors.fill: parent
            Button {
                id: before
                objectName: "before"
                text: "до"
                focusPolicy: Qt.StrongFocus
            }
            KilmBottomBar {
                id: bar
                y: 200
                width: parent.width
                // the owner keeps the index: a choice becomes the current tab
                selectAction: function (index) {
                    chosen = chosen.concat([index])
                    currentIndex = index
                }
            }
            Button {
                objectName: "after"
                y: 100
                text: "после"
                focusPolicy: Qt.StrongFocus
            }
        }
    }

    TestCase {
        name: "KilmBottomBar"
        when: windowShown

        function make(index) {
            const holder = createTemporaryObject(barComponent, scene)
            verify(holder)
            holder.bar.currentIndex = index
            waitForRendering(holder)
            return holder
        }

        function tab(holder, i) {
            return findChild(holder.bar, "kilm-nav-" + i)
        }

        function test_tabsShowTheCurrentSection_data() {
            return [{ tag: "chats", index: 0 }, { tag: "contacts", index: 1 }, { tag: "calls", index: 2 }, { tag: "settings", index: 3 }]
        }
        function test_tabsShowTheCurrentSection(data) {
            const holder = make(data.index)
            const labels = ["Чаты", "Контакты", "Звонки", "Настройки"]
            compare(holder.bar.height, 64)
            for (let i = 0; i < 4; ++i) {
                const item = tab(holder, i)
                verify(item, "tab " + i)
                compare(item.Accessible.name, labels[i])
                compare(item.Accessible.role, Accessible.PageTab)
                compare(item.Accessible.selected, i === data.index)
                compare(findChild(item, "label").font.weight, i === data.index ? Font.DemiBold : Font.Normal)
                tryCompare(findChild(item, "indicator"), "width", i === data.index ? 18 : 0)
                compare(item.width, holder.bar.width / 4)
            }
        }

        function test_clickChoosesATab() {
            const holder = make(0)
            mouseClick(tab(holder, 2))
            compare(holder.chosen, [2])
            compare(holder.bar.currentIndex, 2)
            tryCompare(findChild(tab(holder, 2), "indicator"), "width", 18)
            tryCompare(findChild(tab(holder, 0), "indicator"), "width", 0)
            // the chosen tab again: reported again, nothing else changes
            mouseClick(tab(holder, 2))
            compare(holder.chosen, [2, 2])
            compare(holder.bar.currentIndex, 2)
        }

        function test_tabReachesTheCurrentTabOnly() {
            const holder = make(1)
            findChild(holder, "before").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Tab)
            verify(tab(holder, 1).activeFocus, "Tab lands on the current tab")
            verify(tab(holder, 1).visualFocus)
            keyClick(Qt.Key_Tab)
            verify(findChild(holder, "after").activeFocus, "the next Tab leaves the bar")
            keyClick(Qt.Key_Backtab)
            verify(tab(holder, 1).activeFocus)
        }

        function test_arrowsMoveAndEnterOrSpaceChoose_data() {
            return [{ tag: "Enter", key: Qt.Key_Return }, { tag: "Space", key: Qt.Key_Space }]
        }
        function test_arrowsMoveAndEnterOrSpaceChoose(data) {
            const holder = make(0)
            tab(holder, 0).forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Left)
            verify(tab(holder, 0).activeFocus, "Left at the first tab stays")
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Right)
            verify(tab(holder, 2).activeFocus)
            verify(tab(holder, 2).visualFocus)
            compare(holder.chosen, [], "moving does not choose")
            compare(holder.bar.currentIndex, 0)
            keyClick(data.key)
            compare(holder.chosen, [2])
            compare(holder.bar.currentIndex, 2)
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Right)
            verify(tab(holder, 3).activeFocus, "Right at the last tab stays")
            keyClick(Qt.Key_Left)
            verify(tab(holder, 2).activeFocus)
        }

        // Once the keyboard has left, Tab comes back to the tab chosen meanwhile.
        function test_tabFollowsTheCurrentSectionAfterLeaving() {
            const holder = make(0)
            tab(holder, 0).forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Tab)
            verify(findChild(holder, "after").activeFocus)
            holder.bar.currentIndex = 3
            findChild(holder, "before").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Tab)
            verify(tab(holder, 3).activeFocus)
        }
    }
}
