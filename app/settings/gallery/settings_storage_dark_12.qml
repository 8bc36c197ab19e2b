import QtQuick
import Kestalunid

// The settings topic "storage", dark theme, text at 12 px.
SettingsScene {
    kind: "storage"
    dark: true
    fontSize: 12
    height: 760
    Component.onCompleted: detail.body.usage.showFigures({ offlineBytes: 48213, attachmentBytes: 3565158, attachmentCount: 3, pictureBytes: 1048576, pictureCount: 12 })
}
