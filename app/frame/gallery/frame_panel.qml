import QtQuick
import Kestalunid

// A page opened as a right-hand panel on a wide window.
KestalunidApp {
    id: app
    width: 1280
    height: 720
    appState: QtObject {
        property bool signedIn: true
        property bool needsProfile: false
        property var appearance: ({})
    }
    Component {
        id: profile
        Item {
            property bool prefersPanel: true
            property int panelWidth: 380
            PageBody {
                SectionLabel { text: "ПРОФИЛЬ" }
                Panel {
                    width: parent.width
                    Item { height: 52; Text { x: 16; anchors.verticalCenter: parent.verticalCenter; text: "Имя"; color: Kilm.primaryText; font: Kilm.kilmText(15).font } }
                    Item { height: 52; Text { x: 16; anchors.verticalCenter: parent.verticalCenter; text: "Имя пользователя"; color: Kilm.primaryText; font: Kilm.kilmText(15).font } }
                }
            }
        }
    }
    Component.onCompleted: Kilm.openPage(app.navigator, profile)
}
