import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// A centred, scrollable explanation of an empty place: icon in a tinted circle, title,
// message and an optional action.
Flickable {
    id: root
    property string icon: "chat"
    property string title
    property string message
    property Component action: null
    // The title's colour: the theme's text, or white where the place is always dark.
    property color titleColor: Kilm.theme.onSurface
    readonly property var titleStyle: Kilm.kilmText(20, { weight: Font.DemiBold, color: titleColor })
    readonly property var messageStyle: Kilm.kilmText(13, { color: Kilm.secondaryText, height: 1.6 })

    anchors.fill: parent
    contentWidth: width
    contentHeight: Math.max(height, column.height + 56)
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: column
        width: Math.min(340, root.width) - 56
        x: (root.width - width) / 2
        y: Math.max(28, (root.height - height) / 2)

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 36 + 46
            height: width
            radius: width / 2
            color: Kilm.alpha(Kilm.theme.accent, 0.08)
            KilmIcon {
                anchors.centerIn: parent
                name: root.icon
                size: 36
                color: Kilm.theme.accent
            }
        }
        Item { width: 1; height: 24 }
        Text {
            width: parent.width
            text: root.title
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: root.titleStyle.font
            color: root.titleStyle.color
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Item { width: 1; height: 10 }
        Text {
            width: parent.width
            text: root.message
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: root.messageStyle.font
            color: root.messageStyle.color
            lineHeight: root.messageStyle.height
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item { width: 1; height: root.action ? 24 : 0 }
        Loader {
            width: parent.width
            sourceComponent: root.action
        }
    }
}
