import QtQuick
import Kestalunid

// Stand-in of the connection banner (the messenger area ships the real one).
Rectangle {
    property QtObject appState: null
    property var retryAction: null
    implicitHeight: 48
    radius: 12
    color: Kilm.alpha(Kilm.danger, 0.2)
    Text {
        anchors.centerIn: parent
        text: "Сервер недоступен. Показаны сохранённые данные."
        color: Kilm.theme.onSurface
    }
}
