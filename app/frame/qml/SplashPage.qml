import QtQuick
import Kestalunid

// What shows while the client starts: an empty top bar, the logo, the name and a small
// busy indicator. No controls.
Rectangle {
    objectName: "SplashPage"
    color: Kilm.theme.background

    Rectangle {
        width: parent.width
        height: 56
        color: Kilm.theme.topBar
    }

    Column {
        anchors.centerIn: parent
        spacing: 0
        KilmLogo { size: 88; anchors.horizontalCenter: parent.horizontalCenter }
        Item { width: 1; height: 20 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Kestalunid"
            font: Kilm.kilmText(32, { weight: Font.Bold }).font
            color: Kilm.primaryText
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Item { width: 1; height: 8 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Ваше пространство для общения"
            font: Kilm.kilmText(14).font
            color: Kilm.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item { width: 1; height: 24 }
        KilmSpinner {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 22
            height: 22
        }
    }
}
