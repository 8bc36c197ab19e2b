import QtQuick
import Kestalunid

// Stand-in of the in-app notification (the messenger area ships the real one).
Rectangle {
    id: banner
    property string title
    property string body
    property string timeLabel
    property var avatarUrl: null
    property string avatarName
    property var tapAction: null
    signal dismissed()
    implicitHeight: 64
    radius: 18
    color: "#202126"
    Text { x: 12; y: 10; text: banner.title; color: "white" }
    Text { x: 12; y: 34; text: banner.body; color: "#A1A1AA" }
    TapHandler { onTapped: banner.tapAction() }
}
