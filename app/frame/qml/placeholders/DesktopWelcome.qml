import QtQuick
import Kestalunid

// Stand-in of the welcome panel (the messenger area ships the real one).
Rectangle {
    color: "#09090B"
    EmptyState {
        anchors.centerIn: parent
        width: parent.width - 48
        icon: "chat"
        title: "Выберите чат"
        message: "Здесь появится переписка. Все сообщения сохраняются в вашем аккаунте."
    }
}
