import QtQuick
import Kestalunid

// A confirmation dialog over the home, with a notice at the bottom.
KestalunidApp {
    id: app
    width: 1280
    height: 720
    appState: QtObject {
        property bool signedIn: true
        property bool needsProfile: true
        property var appearance: ({})
    }
    Component.onCompleted: {
        Kilm.showKilmDialog(app, "Выйти из аккаунта?", "Черновики и кэш на этом устройстве будут удалены.",
                            function (dialog) {
                                return [{ text: "Отмена", result: false }, { text: "Выйти", result: true, danger: true }]
                            })
        Kilm.notice(app, "Ссылка скопирована")
    }
}
