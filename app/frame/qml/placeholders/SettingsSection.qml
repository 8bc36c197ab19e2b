import QtQuick
import Kestalunid

// Stand-in of the settings section (the messenger area ships the real one).
Column {
    property QtObject appState: Kilm.session
    KilmListRow {
        objectName: "logoutRow"
        width: parent.width
        iconName: "logout"
        title: "Выйти"
        danger: true
        tapAction: function () { Program.operations.logout(parent) }
    }
}
