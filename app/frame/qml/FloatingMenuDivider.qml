import QtQuick

// The hairline between floating-menu rows, starting under the labels.
Item {
    width: parent ? parent.width : 260
    height: 0.6
    Rectangle {
        x: 50
        width: parent.width - 50
        height: 0.6
        color: Qt.rgba(1, 1, 1, 0.12)
    }
}
