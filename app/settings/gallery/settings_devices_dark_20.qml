import QtQuick
import Kestalunid

// The settings topic "devices", dark theme, text at 20 px.
SettingsScene {
    kind: "devices"
    dark: true
    fontSize: 20
    height: 972
    Component.onCompleted: detail.body.sessions.showPreview([
        { id: "s1", platform: "windows", deviceName: "Kestalunid windows", current: true, keyFingerprint: "9f2c4e1a7b3d5c6e8f0a1b2c3d4e5f6a7b8c9d0e" },
        { id: "s2", platform: "android", deviceName: "Pixel 8", current: false, keyFingerprint: "a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d6e7f8a9b0", keyChanged: true },
        { id: "s3", platform: "ios", current: false }
    ])
}
