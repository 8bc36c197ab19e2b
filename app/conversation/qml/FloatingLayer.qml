import QtQuick
import Kestalunid

// A modal floating layer over the window (the message menu, the delete choice, the edit
// dialog): a black barrier that closes it without a result when clicked, and the layer's
// content, which places itself. It comes in by fading, growing from `fromScale` around
// `origin` and sliding up by `slideFraction` of the content's height. Tab stays inside;
// Escape closes. Shown with Kilm.showSheet (open(), close(result), finished(result)).
FocusScope {
    id: layer
    default property alias content: holder.data
    property real barrierOpacity: 0.56
    property string closeName: "Закрыть"
    property int duration: 180
    property real fromScale: 0.94
    property int origin: Item.Center
    property real slideFraction: 0
    // The item whose height the slide is measured in (the content's panel).
    property Item slideItem: null
    // How the first control gets the keyboard when the layer opens: without its focus ring (the
    // ring shows once the keyboard moves).
    property int initialFocusReason: Qt.OtherFocusReason
    property bool closing: false
    property Item previousFocus: null
    readonly property int motion: KilmPlatform.motionAllowed(layer) ? duration : 0
    signal finished(var result)

    anchors.fill: parent
    z: 900000

    function open() {
        previousFocus = Window.activeFocusItem
        forceActiveFocus()
        const first = holder.nextItemInFocusChain(true)
        if (first && contains(first))
            first.forceActiveFocus(initialFocusReason)
        opening.start()
    }

    function close(result) {
        if (closing)
            return
        closing = true
        closingAnimation.result = result
        closingAnimation.start()
    }

    function contains(item) {
        for (let i = item; i; i = i.parent)
            if (i === holder)
                return true
        return false
    }

    function moveFocus(forward) {
        const from = Window.activeFocusItem
        let next = from ? from.nextItemInFocusChain(forward) : null
        let guard = 0
        while (next && !contains(next) && guard++ < 64)
            next = next.nextItemInFocusChain(forward)
        if (next && contains(next))
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    Keys.onEscapePressed: close(undefined)
    Keys.onTabPressed: moveFocus(true)
    Keys.onBacktabPressed: moveFocus(false)

    Rectangle {
        objectName: "layerBarrier"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, layer.barrierOpacity)
        opacity: holder.opacity
        Accessible.role: Accessible.Button
        Accessible.name: layer.closeName
        Accessible.onPressAction: layer.close(undefined)
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: layer.close(undefined)
        }
    }

    Item {
        id: holder
        property real offset: 0
        anchors.fill: parent
        opacity: 0
        transformOrigin: layer.origin
        transform: Translate { y: holder.offset }
    }

    readonly property real slideDistance: slideFraction * (slideItem ? slideItem.height : 0)

    ParallelAnimation {
        id: opening
        NumberAnimation { target: holder; property: "opacity"; from: 0; to: 1; duration: layer.motion; easing.type: Easing.OutQuad }
        NumberAnimation { target: holder; property: "scale"; from: layer.fromScale; to: 1; duration: layer.motion; easing.type: Easing.OutCubic }
        NumberAnimation { target: holder; property: "offset"; from: layer.slideDistance; to: 0; duration: layer.motion; easing.type: Easing.OutCubic }
    }

    SequentialAnimation {
        id: closingAnimation
        property var result
        ParallelAnimation {
            NumberAnimation { target: holder; property: "opacity"; to: 0; duration: layer.motion * 0.7; easing.type: Easing.InQuad }
            NumberAnimation { target: holder; property: "scale"; to: layer.fromScale; duration: layer.motion * 0.7; easing.type: Easing.InCubic }
        }
        ScriptAction {
            script: {
                if (layer.previousFocus && layer.activeFocus)
                    layer.previousFocus.forceActiveFocus()
                layer.finished(closingAnimation.result)
            }
        }
    }
}
