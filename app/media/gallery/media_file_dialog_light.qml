import QtQuick
import Kestalunid

// Choosing a picture file in the light theme with a violet accent.
Item {
    id: scene
    width: 1280
    height: 720

    KestalunidApp {
        anchors.fill: parent
        appState: QtObject {
            property bool signedIn: false
            property bool needsProfile: false
            property var appearance: ({ theme: "Светлая", accent: 0xFF8B5CF6 })
        }
    }

    KilmFileDialog {
        id: dialog
        title: "Фото из галереи"
        nameFilters: [MediaSupport.imageNameFilter]
        currentFolder: KilmSupport.asset("branding")
        parentWindow: scene.Window.window
    }
    // opened once the scene is in its window
    Timer { running: scene.Window.window !== null; interval: 50; onTriggered: dialog.open() }
}
