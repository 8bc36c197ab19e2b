import QtQuick
import Kestalunid

// Stand-in for the calls section until calls are built.
FocusScope {
    property QtObject appState: null
    EmptyState {
        anchors.centerIn: parent
        width: parent.width - 48
        icon: "chat"
        title: "Звонки"
        message: "История звонков появится здесь в следующей версии программы."
    }
}
