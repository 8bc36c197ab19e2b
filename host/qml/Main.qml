import QtQuick
import QtQuick.Window

Window {
    width: 1280
    height: 720
    x: 10
    y: 10
    visible: true
    title: "Kestalunid"

    Text {
        anchors.centerIn: parent
        font.pixelSize: 20
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        text: !appState.initialized ? "Kestalunid"
            : !appState.signedIn ? "Вход не выполнен"
            : appState.needsProfile ? "Заполните профиль"
            : appState.displayName
    }
}
