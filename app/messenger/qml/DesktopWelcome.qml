import QtQuick
import Kestalunid

// The right-hand side of the wide messenger while no chat is open: an invitation to pick a
// chat on the dark screen background (dark in both themes) with the program's logo.
Rectangle {
    id: root
    objectName: "desktopWelcome"
    color: "#09090B"

    EmptyState {
        icon: "forum"
        title: "Выберите чат"
        message: "Здесь появится переписка. Все сообщения сохраняются в вашем аккаунте."
        // the background is dark whatever the theme, so is the text
        titleStyle: Kilm.kilmText(20, { weight: Font.DemiBold, color: Kilm.primaryText })
        action: Component {
            Item {
                implicitHeight: 58
                KilmLogo {
                    anchors.horizontalCenter: parent.horizontalCenter
                    size: 58
                }
            }
        }
    }
}
