import QtQuick

// The body of a message bubble: corners of `radius`, except the bottom corner on the sender's
// side (`tailRight`: bottom right), which has `tailRadius`. Built of three clipped rounded
// rectangles that do not overlap, so a see-through colour stays even.
Item {
    id: shape
    property color color: "#222228"
    property real radius: 15
    property real tailRadius: 4
    property bool tailRight: false
    readonly property real strip: Math.min(radius, Math.floor(height / 2))

    Item {
        // everything above the bottom strip: the top corners
        width: shape.width
        height: shape.height - shape.strip
        clip: true
        Rectangle {
            width: shape.width
            height: shape.height
            radius: Math.min(shape.radius, shape.height / 2)
            color: shape.color
        }
    }
    Item {
        // the bottom-left quarter of the strip
        y: shape.height - shape.strip
        width: Math.ceil(shape.width / 2)
        height: shape.strip
        clip: true
        Rectangle {
            y: -(shape.height - shape.strip)
            width: shape.width
            height: shape.height
            radius: Math.min(shape.tailRight ? shape.radius : shape.tailRadius, shape.height / 2)
            color: shape.color
        }
    }
    Item {
        // the bottom-right quarter of the strip
        x: Math.ceil(shape.width / 2)
        y: shape.height - shape.strip
        width: shape.width - x
        height: shape.strip
        clip: true
        Rectangle {
            x: -parent.x
            y: -(shape.height - shape.strip)
            width: shape.width
            height: shape.height
            radius: Math.min(shape.tailRight ? shape.tailRadius : shape.radius, shape.height / 2)
            color: shape.color
        }
    }
}
