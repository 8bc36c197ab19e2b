import QtQuick
import Kestalunid

// A user's picture in a circle, or the initials circle when there is no picture or it does
// not load; a green dot when the user is online.
Item {
    id: root
    property string name
    property var avatarUrl: null
    property real radiusSize: 20
    property bool online: false
    // A picture the user has just picked on this device (a preview before it is uploaded);
    // otherwise the URL came from the server and only https (or an own asset) is shown.
    property bool localPicture: false
    readonly property url source: localPicture ? KilmSupport.imageSource(avatarUrl) : KilmSupport.remotePictureSource(avatarUrl)
    readonly property bool showsPicture: picture.status === RoundedImage.Ready

    width: radiusSize * 2 + 2
    height: width
    Accessible.role: Accessible.Graphic
    Accessible.name: name

    Avatar {
        objectName: "initials"
        anchors.centerIn: parent
        name: root.name
        radiusSize: root.radiusSize
        visible: !root.showsPicture
    }

    RoundedImage {
        id: picture
        objectName: "picture"
        anchors.centerIn: parent
        width: root.radiusSize * 2
        height: width
        radius: width / 2
        source: root.source
        visible: root.showsPicture
    }

    Rectangle {
        visible: root.online
        objectName: "onlineDot"
        width: 0.48 * root.radiusSize + 4
        height: width
        radius: width / 2
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        color: Kilm.theme.surface
        Rectangle {
            anchors.centerIn: parent
            width: 0.48 * root.radiusSize
            height: width
            radius: width / 2
            color: Kilm.online
        }
    }
}
