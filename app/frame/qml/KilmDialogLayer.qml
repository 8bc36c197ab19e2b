import QtQuick
import Kestalunid

// The modal layer of showKilmDialog: a 72 % black barrier (tap: close without a result)
// and the card, which fades in and grows from 94 % over 210 ms. The keyboard stays in the
// dialog: Tab moves between its actions, Enter confirms (the action with focus, otherwise the
// filled one or the last), Escape dismisses. A dialog that is not `dismissible` closes only
// through its actions: taps on the barrier and Escape do nothing.
FocusScope {
    id: dialogLayer
    property string title
    property string message
    property string icon
    property real iconSize: 28
    property bool dismissible: true
    property bool selectable: false
    property var actions: []
    property bool closing: false
    signal finished(var result)

    anchors.fill: parent
    z: 900000
    visible: false
    objectName: "kilmDialogLayer"

    // The item that had the keyboard before, given it back when the dialog goes.
    property Item previousFocus: null

    function open() {
        previousFocus = Window.activeFocusItem
        visible = true
        forceActiveFocus()
        opening.start()
    }

    function actionItems() {
        const items = []
        for (let i = 0; i < actionRepeater.count; ++i)
            if (actionRepeater.itemAt(i) && actionRepeater.itemAt(i).enabled)
                items.push(actionRepeater.itemAt(i))
        return items
    }

    function confirm() {
        const items = actionItems()
        if (items.length === 0)
            return
        let chosen = items[items.length - 1]
        for (let i = 0; i < items.length; ++i)
            if (items[i].filled)
                chosen = items[i]
        chosen.activate()
    }

    // Tab and Shift+Tab go round the actions and never leave the dialog.
    function moveFocus(step) {
        const items = actionItems()
        if (items.length === 0)
            return
        let at = -1
        for (let i = 0; i < items.length; ++i)
            if (items[i].activeFocus)
                at = i
        const next = at < 0 ? (step > 0 ? 0 : items.length - 1) : (at + step + items.length) % items.length
        items[next].forceActiveFocus(step > 0 ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }
    Keys.onTabPressed: moveFocus(1)
    Keys.onBacktabPressed: moveFocus(-1)
    Keys.onReturnPressed: confirm()
    Keys.onEnterPressed: confirm()

    function close(result) {
        if (closing)
            return
        closing = true
        closingAnimation.result = result
        closingAnimation.start()
    }

    function dismiss() {
        if (dismissible)
            close(undefined)
    }

    // Pressing an action: its `run` first (a failure there is dropped), then the dialog
    // closes with its result unless the action `keepsOpen`.
    function trigger(action) {
        if (closing)
            return
        if (typeof action.run === "function") {
            try {
                action.run()
            } catch (error) {
                console.warn(error)
            }
        }
        if (action.keepsOpen !== true)
            close(action.result)
    }

    // Refused, not passed on, when the dialog cannot be dismissed.
    Keys.onEscapePressed: dismiss()

    Rectangle {
        id: barrier
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.72)
        opacity: card.opacity
        Accessible.role: dialogLayer.dismissible ? Accessible.Button : Accessible.NoRole
        Accessible.name: dialogLayer.dismissible ? "Закрыть" : ""
        Accessible.onPressAction: dialogLayer.dismiss()
        MouseArea {
            anchors.fill: parent
            onClicked: dialogLayer.dismiss()
        }
    }

    KilmDialog {
        id: card
        objectName: "kilmDialogCard"
        anchors.centerIn: parent
        title: dialogLayer.title
        message: dialogLayer.message
        icon: dialogLayer.icon
        iconSize: dialogLayer.iconSize
        selectable: dialogLayer.selectable
        opacity: 0
        scale: 0.94
        MouseArea { anchors.fill: parent; z: -1 } // taps on the card stay on the card
    }

    // Lives in the card's action row itself, so the row lays out what it makes.
    Repeater {
        id: actionRepeater
        parent: card.actionRow
        model: dialogLayer.actions
        delegate: DialogAction {
            required property var modelData
            text: modelData.text
            danger: modelData.danger === true
            filled: modelData.filled === true
            enabled: modelData.enabled !== false
            onTriggered: dialogLayer.trigger(modelData)
        }
    }

    ParallelAnimation {
        id: opening
        NumberAnimation { target: card; property: "opacity"; from: 0; to: 1; duration: 210; easing.type: Easing.OutCubic }
        NumberAnimation { target: card; property: "scale"; from: 0.94; to: 1; duration: 210; easing.type: Easing.OutCubic }
    }

    SequentialAnimation {
        id: closingAnimation
        property var result
        ParallelAnimation {
            NumberAnimation { target: card; property: "opacity"; to: 0; duration: 210; easing.type: Easing.InCubic }
            NumberAnimation { target: card; property: "scale"; to: 0.94; duration: 210; easing.type: Easing.InCubic }
        }
        ScriptAction {
            script: {
                // Only while the keyboard is still here: a dialog opened above this one keeps it.
                if (dialogLayer.previousFocus && dialogLayer.activeFocus)
                    dialogLayer.previousFocus.forceActiveFocus()
                dialogLayer.finished(closingAnimation.result)
            }
        }
    }
}
