import QtQuick
import Kestalunid

// The background of the open chat: the wallpaper colour, and the wallpaper picture over it
// (covering the area) at its opacity, darkened by its shade. Opacity is kept within 0.15..1
// and shade within 0..0.7; every change eases to the new look over 220 ms.
Item {
    id: wallpaper
    objectName: "chatWallpaper"
    readonly property bool dark: Kilm.theme.dark
    property color color: Kilm.appearance ? Kilm.appearance.wallpaper : (dark ? "#09090B" : "#F5F5F7")
    property string image: Kilm.appearance ? Kilm.appearance.wallpaperImage : ""
    property real imageOpacity: Kilm.appearance ? Kilm.appearance.wallpaperOpacity : 1
    property real shade: Kilm.appearance ? Kilm.appearance.wallpaperShade : (dark ? 0.18 : 0.04)
    readonly property real shownOpacity: Math.max(0.15, Math.min(1, isFinite(imageOpacity) ? imageOpacity : 1))
    readonly property real shownShade: Math.max(0, Math.min(0.7, isFinite(shade) ? shade : 0))
    readonly property int motion: KilmPlatform.motionAllowed(wallpaper) ? 220 : 0

    Rectangle {
        id: fill
        objectName: "wallpaperColor"
        anchors.fill: parent
        color: wallpaper.color
        Behavior on color { ColorAnimation { duration: wallpaper.motion; easing.type: Easing.OutCubic } }
    }
    Image {
        id: picture
        objectName: "wallpaperPicture"
        anchors.fill: parent
        source: wallpaper.image !== "" ? KilmSupport.imageSource(wallpaper.image) : ""
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: false
        visible: status === Image.Ready
        opacity: wallpaper.shownOpacity
        Behavior on opacity { NumberAnimation { duration: wallpaper.motion; easing.type: Easing.OutCubic } }
    }
    Rectangle {
        objectName: "wallpaperShade"
        anchors.fill: parent
        visible: picture.visible
        color: "black"
        opacity: wallpaper.shownShade
        Behavior on opacity { NumberAnimation { duration: wallpaper.motion; easing.type: Easing.OutCubic } }
    }
}
