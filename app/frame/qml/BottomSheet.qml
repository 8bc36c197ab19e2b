import QtQuick
import Kestalunid

// A modal bottom sheet: a dark barrier (a click on it or Escape closes without a result) and a
// card at the bottom of the window holding `content`. `heightFraction` 0 fits the content,
// otherwise the card takes that share of the window's height. Tab stays inside the card; the
// keyboard goes back where it was when the sheet has gone. Made by `Kilm.showSheet`.
FocusScope {
    id: sheet
    objectName: "bottomSheet"
    default property alias content: body.data
    property real heightFraction: 0
    property real barrierOpacity: 0.66
    property string closeName: "Закрыть"
    // A floating card 8 from the window's edges (menus), or a sheet across the bottom.
    property bool floating: false
    property int maximumWidth: 560
    readonly property real bodyWidth: body.width
    readonly property real availableHeight: heightFraction > 0 ? card.height - 26 : sheet.height * 0.9 - 26
    property bool closing: false
    property Item previousFocus: null
    signal finished(var result)

    anchors.fill: parent
    z: 900000
    readonly property int motion: KilmPlatform.motionAllowed(sheet) ? 220 : 0

    function open() {
        previousFocus = Window.activeFocusItem
        forceActiveFocus()
        const first = sheet.nextItemInFocusChain(true)
        if (first && contains(first))
            first.forceActiveFocus(Qt.TabFocusReason)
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
            if (i === card)
                return true
        return false
    }

    function moveFocus(forward) {
        const from = Window.activeFocusItem
        let next = from ? from.nextItemInFocusChain(forward) : null
        if (!next || !contains(next))
            next = forward ? card.nextItemInFocusChain(true) : null
        if (next && contains(next))
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    Keys.onEscapePressed: close(undefined)
    Keys.onTabPressed: moveFocus(true)
    Keys.onBacktabPressed: moveFocus(false)

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, sheet.barrierOpacity)
        opacity: card.opacity
        Accessible.role: Accessible.Button
        Accessible.name: sheet.closeName
        Accessible.onPressAction: sheet.close(undefined)
        MouseArea {
            anchors.fill: parent
            onClicked: sheet.close(undefined)
        }
    }

    Rectangle {
        id: card
        objectName: "bottomSheetCard"
        property real offset: 24
        width: Math.min(sheet.maximumWidth, sheet.width - (sheet.floating ? 16 : 0))
        height: sheet.heightFraction > 0 ? sheet.height * sheet.heightFraction
                                         : Math.min(sheet.height * 0.9, body.childrenRect.height + 26)
        x: (sheet.width - width) / 2
        y: sheet.height - height - (sheet.floating ? 8 : 0) + offset
        radius: 20
        color: Kilm.theme.surface
        border.width: 1
        border.color: Kilm.theme.divider
        opacity: 0
        clip: true
        MouseArea { anchors.fill: parent } // clicks on the card stay on the card

        Rectangle {
            objectName: "grabHandle"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 8
            width: 34
            height: 4
            radius: 2
            color: Kilm.alpha(Kilm.theme.onSurface, 0.22)
        }
        Item {
            id: body
            x: 12
            y: 20
            width: card.width - 24
            height: card.height - 26
        }
    }

    ParallelAnimation {
        id: opening
        NumberAnimation { target: card; property: "opacity"; from: 0; to: 1; duration: sheet.motion; easing.type: Easing.OutCubic }
        NumberAnimation { target: card; property: "offset"; from: 24; to: 0; duration: sheet.motion; easing.type: Easing.OutCubic }
    }

    SequentialAnimation {
        id: closingAnimation
        property var result
        ParallelAnimation {
            NumberAnimation { target: card; property: "opacity"; to: 0; duration: sheet.motion * 0.8; easing.type: Easing.InCubic }
            NumberAnimation { target: card; property: "offset"; to: 24; duration: sheet.motion * 0.8; easing.type: Easing.InCubic }
        }
        ScriptAction {
            script: {
                if (sheet.previousFocus)
                    sheet.previousFocus.forceActiveFocus()
                sheet.finished(closingAnimation.result)
            }
        }
    }
}
