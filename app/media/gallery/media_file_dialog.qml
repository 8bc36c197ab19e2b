import QtQuick
import Kestalunid

// Choosing a picture file over the dark program: the file dialog in the theme's colours.
Item {
    id: scene
    width: 1280
    height: 720

    KestalunidApp {
        anchors.fill: parent
        appState: QtObject {
            property bool signedIn: false
            property bool needsProfile: false
            property var appearance: ({})
        }
    }

    KilmFileDialog {
        id: dialog
        title: "Выбрать файл"
        nameFilters: [MediaSupport.imageNameFilter]
        currentFolder: KilmSupport.asset("branding")
        parentWindow: scene.Window.window
    }
    // opened once the scene is in its window
    Timer { running: scene.Window.window !== null; interval: 50; onTriggered: dialog.open() }
}
