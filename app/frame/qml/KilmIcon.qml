import QtQuick
import Kestalunid

// A monochrome icon of assets/icons drawn in one colour.
Image {
    property string name
    property color color: Kilm.theme.onSurface
    property real size: 24
    width: size
    height: size
    sourceSize.width: Math.ceil(size * 2)
    sourceSize.height: Math.ceil(size * 2)
    source: KilmSupport.icon(name, color)
    fillMode: Image.PreserveAspectFit
    smooth: true
}
