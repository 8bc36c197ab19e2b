import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// A centred, scrollable explanation of an empty place: icon in a tinted circle, title,
// message and an optional action. `compact` fits it into a short place (a strip under other
// content): smaller padding, circle and title.
Flickable {
    id: root
    property string icon: "chat"
    property string title
    property string message
    property Component action: null
    // The title's colour: the theme's text, or white where the place is always dark.
    property color titleColor: Kilm.theme.onSurface
    property bool compact: false
    readonly property real inset: compact ? 12 : 28
    property var titleStyle: Kilm.kilmText(compact ? 17 : 20, { weight: Font.DemiBold, color: titleColor })
    readonly property var messageStyle: Kilm.kilmText(13, { color: Kilm.secondaryText, height: 1.6 })

    anchors.fill: parent
    contentWidth: width
    contentHeight: Math.max(height, column.height + 2 * inset)
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: column
        width: Math.min(340, root.width) - 2 * root.inset
        x: (root.width - width) / 2
        y: Math.max(root.inset, (root.height - height) / 2)

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 36 + (root.compact ? 24 : 46)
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
        Item { width: 1; height: root.compact ? 12 : 24 }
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
        Item { width: 1; height: root.compact ? 6 : 10 }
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
