import QtQuick
import Kestalunid

// The devices topic when the list could not be loaded.
SettingsScene {
    kind: "devices"
    height: 520
    Component.onCompleted: detail.body.sessions.showFailure("Нет соединения с сервером.")
}
