import QtQuick
import QtQuick.Shapes
import Kestalunid

// The band at the top of a chat's details: a diagonal gradient from the accent darkened
// (top left) to the accent turned violet (bottom right), the chat's picture in a white ring,
// its title and subtitle, a group's description, and the quick actions.
Item {
    id: band
    property string title
    property string avatarUrl
    property string subtitle
    property string description
    property bool canCall: true
    property var callAction: null
    property var videoAction: null
    property var soundAction: null
    property var searchAction: null

    function mix(a, b, t) {
        return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1)
    }
    readonly property color fromColor: mix(Kilm.theme.accent, Qt.rgba(0, 0, 0, 1), 0.26)
    readonly property color toColor: mix(Kilm.theme.accent, Qt.rgba(0x5B / 255, 0x3F / 255, 0xC8 / 255, 1), 0.48)

    implicitWidth: 400
    implicitHeight: content.implicitHeight + 48

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: 0
                y1: 0
                x2: band.width
                y2: band.height
                GradientStop { position: 0; color: band.fromColor }
                GradientStop { position: 1; color: band.toColor }
            }
            startX: 0
            startY: 0
            PathLine { x: band.width; y: 0 }
            PathLine { x: band.width; y: band.height }
            PathLine { x: 0; y: band.height }
            PathLine { x: 0; y: 0 }
        }
    }

    Column {
        id: content
        y: 24
        width: Math.min(band.width - 40, 560)
        x: (band.width - width) / 2
        spacing: 0

        Rectangle {
            objectName: "detailsAvatarRing"
            anchors.horizontalCenter: parent.horizontalCenter
            width: avatar.width + 8
            height: width
            radius: width / 2
            color: "transparent"
            border.width: 2
            border.color: Qt.rgba(1, 1, 1, 0.7)
            UserAvatar {
                id: avatar
                objectName: "detailsAvatar"
                anchors.centerIn: parent
                name: band.title
                avatarUrl: band.avatarUrl !== "" ? band.avatarUrl : null
                radiusSize: 48
            }
        }
        Item { width: 1; height: 12 }
        Text {
            objectName: "detailsTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: band.title
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
            font: Kilm.kilmText(23, { weight: Font.Bold }).font
            color: "#FFFFFF"
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Item { width: 1; height: 4 }
        Text {
            objectName: "detailsSubtitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: band.subtitle
            elide: Text.ElideRight
            textFormat: Text.PlainText
            font: Kilm.kilmText(14).font
            color: Qt.rgba(1, 1, 1, 0.7)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item { width: 1; height: band.description !== "" ? 8 : 0 }
        Text {
            objectName: "detailsDescription"
            visible: band.description !== ""
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: band.description
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            textFormat: Text.PlainText
            font: Kilm.kilmText(12).font
            color: Qt.rgba(1, 1, 1, 0.7)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item { width: 1; height: 18 }
        Row {
            id: actions
            width: parent.width
            readonly property int shown: band.canCall ? 4 : 2
            spacing: Math.max(8, (width - shown * 64) / Math.max(1, shown - 1))
            ProfileQuickAction {
                objectName: "quickCall"
                visible: band.canCall
                width: 64
                iconName: "phone"
                label: "звонок"
                tapAction: band.callAction
            }
            ProfileQuickAction {
                objectName: "quickVideo"
                visible: band.canCall
                width: 64
                iconName: "video"
                label: "видео"
                tapAction: band.videoAction
            }
            ProfileQuickAction {
                objectName: "quickSound"
                width: 64
                iconName: "bell"
                label: "звук"
                tapAction: band.soundAction
            }
            ProfileQuickAction {
                objectName: "quickSearch"
                width: 64
                iconName: "search"
                label: "поиск"
                tapAction: band.searchAction
            }
        }
    }
}
