import QtQuick
import Kestalunid

// A picture "assets/figma/<name>.svg" drawn at the given size.
Image {
    property string name
    property real size: 20
    width: size
    height: size
    sourceSize.width: Math.ceil(size * 2)
    sourceSize.height: Math.ceil(size * 2)
    source: name.length > 0 ? KilmSupport.asset("figma/" + name + ".svg") : ""
    fillMode: Image.PreserveAspectFit
}
