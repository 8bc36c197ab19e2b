import QtQuick
import Kestalunid

// Shown while files are dragged over an open chat: a rounded accent veil with a download
// mark, what to do and the limits. It takes no pointer input.
Rectangle {
    id: overlay
    radius: 20
    color: Kilm.alpha(Kilm.theme.accent, 0.16)
    border.width: 2
    border.color: Kilm.theme.accent
    enabled: false

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 360)
        spacing: 8
        KilmIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "download"
            size: 40
            color: Kilm.theme.accent
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Отпустите файлы, чтобы отправить"
            font: Kilm.kilmText(17, { weight: Font.DemiBold }).font
            color: Kilm.theme.onSurface
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "До 10 файлов, каждый не больше " + Format._fileSize(52428800)
            font: Kilm.kilmText(12).font
            color: Kilm.secondaryText
        }
    }
}
