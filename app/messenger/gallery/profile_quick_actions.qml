import QtQuick
import Kestalunid

// Profile quick actions on a chat's coloured header; the second has the keyboard.
Rectangle {
    width: 360
    height: 120
    gradient: Gradient {
        GradientStop { position: 0; color: "#3B6E8F" }
        GradientStop { position: 1; color: "#24465E" }
    }
    Row {
        anchors.centerIn: parent
        spacing: 14
        ProfileQuickAction { iconName: "phone"; label: "Звонок" }
        ProfileQuickAction { id: focused; iconName: "chat"; label: "Чат" }
        ProfileQuickAction { iconName: "bell"; label: "Звук" }
        ProfileQuickAction { iconName: "search"; label: "Поиск" }
    }
    // once the window is shown, so that the focus counts as the keyboard's
    Timer { interval: 50; running: true; onTriggered: focused.forceActiveFocus(Qt.TabFocusReason) }
}
