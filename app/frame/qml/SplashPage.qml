import QtQuick
import Kestalunid

// What shows while the client starts: an empty top bar, the logo, the name and a small
// busy indicator. When the start stops (`failure` says why), the failure and a "Повторить"
// button, which emits `retry`, take the indicator's place.
Rectangle {
    id: splash
    objectName: "SplashPage"
    color: Kilm.theme.background
    property string failure: ""
    signal retry()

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
            color: Kilm.theme.onSurface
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
            visible: splash.failure === ""
        }
        Text {
            objectName: "startFailure"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(splash.width - 48, 420)
            visible: splash.failure !== ""
            text: splash.failure
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: Kilm.kilmText(14).font
            color: Kilm.theme.onSurface
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        Item { width: 1; height: 16; visible: splash.failure !== "" }
        KilmButton {
            objectName: "retryStart"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 220
            visible: splash.failure !== ""
            label: "Повторить"
            tapAction: function () { splash.retry() }
        }
    }
}
