import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// The bottom tab bar of the narrow messenger: chats, contacts, calls and settings. It shows
// `currentIndex` and reports a choice through `selectAction(index)`; the owner keeps the index.
// Keyboard: Tab reaches the bar at the current tab, Left and Right move between the tabs,
// Enter and Space choose the tab with the keyboard.
Rectangle {
    id: bar
    objectName: "kilmBottomBar"
    property int currentIndex: 0
    property var selectAction: null
    // The tab that Tab lands on and that Left/Right move from.
    property int keyIndex: currentIndex
    readonly property var sections: [
        { icon: "chat", label: "Чаты" },
        { icon: "people", label: "Контакты" },
        { icon: "phone", label: "Звонки" },
        { icon: "settings", label: "Настройки" }
    ]

    implicitWidth: 400
    implicitHeight: 64
    width: parent ? parent.width : implicitWidth
    height: implicitHeight
    color: Kilm.theme.dark ? "#0C0C0E" : "#FFFFFF"
    Accessible.role: Accessible.PageTabList
    Accessible.name: "Разделы"

    function select(index) {
        if (typeof selectAction === "function")
            selectAction(index)
    }

    function tabAt(index) {
        return tabs.itemAt(index)
    }

    // Moves the keyboard to a neighbouring tab; the ends stay where they are.
    function moveKeyboard(step) {
        const next = Math.max(0, Math.min(sections.length - 1, keyIndex + step))
        // the tab takes the keyboard first and then becomes the one Tab lands on
        tabs.itemAt(next).forceActiveFocus(step > 0 ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    // While the keyboard is elsewhere, Tab comes back to the current tab.
    onCurrentIndexChanged: {
        let focused = false
        for (let i = 0; i < tabs.count; ++i)
            if (tabs.itemAt(i) && tabs.itemAt(i).activeFocus)
                focused = true
        if (!focused)
            keyIndex = currentIndex
    }

    Rectangle {
        objectName: "bottomBarLine"
        width: parent.width
        height: 0.5
        z: 1
        color: Kilm.theme.dark ? Qt.rgba(1, 1, 1, 0x12 / 255) : Qt.rgba(0, 0, 0, 0.08)
    }

    Row {
        anchors.fill: parent
        Repeater {
            id: tabs
            model: bar.sections
            delegate: AbstractButton {
                id: tab
                required property int index
                required property var modelData
                readonly property bool selected: bar.currentIndex === index
                readonly property color tint: selected ? Kilm.theme.accent : Kilm.secondaryText

                objectName: "kilm-nav-" + index
                width: bar.width / bar.sections.length
                height: bar.height
                text: modelData.label
                focusPolicy: index === bar.keyIndex ? Qt.StrongFocus : Qt.NoFocus
                padding: 0
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.label
                Accessible.selectable: true
                Accessible.selected: selected
                Accessible.checkable: true
                Accessible.checked: selected

                onClicked: bar.select(index)
                onActiveFocusChanged: if (activeFocus) bar.keyIndex = index
                Keys.onReturnPressed: bar.select(index)
                Keys.onEnterPressed: bar.select(index)
                Keys.onLeftPressed: bar.moveKeyboard(-1)
                Keys.onRightPressed: bar.moveKeyboard(1)

                background: Item {
                    FocusRing {
                        control: tab
                        anchors.margins: 4
                        cornerRadius: 12
                    }
                }

                contentItem: KilmPressScale {
                    tapAction: function () { bar.select(tab.index) }

                    Item {
                        width: tab.width
                        height: tab.height

                        Column {
                            anchors.centerIn: parent
                            spacing: 3

                            KilmIcon {
                                id: icon
                                anchors.horizontalCenter: parent.horizontalCenter
                                name: tab.modelData.icon
                                size: 23
                                color: tab.tint
                                transform: Translate {
                                    objectName: "lift"
                                    y: tab.selected ? -0.08 * icon.height : 0
                                    Behavior on y { NumberAnimation { duration: 190; easing.type: Easing.OutBack } }
                                }
                            }
                            Text {
                                objectName: "label"
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: tab.modelData.label
                                font: Kilm.kilmText(10.5, { weight: tab.selected ? Font.DemiBold : Font.Normal }).font
                                lineHeight: 1.3
                                color: tab.tint
                                Behavior on color { ColorAnimation { duration: 170 } }
                            }
                            Item {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: 18
                                height: 2
                                Rectangle {
                                    objectName: "indicator"
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: tab.selected ? 18 : 0
                                    height: 2
                                    radius: 2
                                    color: Kilm.theme.accent
                                    Behavior on width { NumberAnimation { duration: 190; easing.type: Easing.OutCubic } }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
