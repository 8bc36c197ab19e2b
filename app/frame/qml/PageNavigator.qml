import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// The window's pages: the home at the bottom, full pages pushed above it, and right-hand
// panels over everything on wide windows. Kilm.openPage finds the nearest navigator.
FocusScope {
    id: nav
    readonly property bool kilmNavigator: true
    property Component home: null
    // Pages wider windows show as right-hand panels.
    readonly property int panelMinimumWindowWidth: 850
    property int motionDuration: 180
    // The route of the page being pushed or popped: "" slides, "call" fades and grows.
    property string route: ""
    readonly property int depth: stack.depth + panels.children.length
    // A page is moving in or out.
    readonly property bool busy: stack.busy
    readonly property Item currentPage: panels.children.length > 0
        ? panels.children[panels.children.length - 1].page : stack.currentItem

    function motionFor(context) {
        return KilmPlatform.motionAllowed(context || nav) ? 180 : 0
    }

    function instantiate(page, properties) {
        let component = page
        if (!(page && typeof page.createObject === "function"))
            component = Qt.createComponent(page)
        if (component.status === Component.Error) {
            console.warn("page cannot be opened:", component.errorString())
            return null
        }
        return component.createObject(null, properties || {})
    }

    // Presentation rule: a panel from 850 logical pixels when asked for or when the page
    // prefers it; otherwise a full page, sliding unless motion is off.
    function presentationFor(page, options, windowWidth) {
        const wantsPanel = options.panel === true || (page && page.prefersPanel === true)
        if (windowWidth >= panelMinimumWindowWidth && wantsPanel)
            return "panel"
        return "page"
    }

    function openPage(context, page, options) {
        const item = instantiate(page, options.properties)
        if (!item)
            return null
        const duration = motionFor(context)
        // the navigator fills the window, so its width is the window's
        // A page opened from a panel opens as a panel above it: the stack lies below the
        // panels, and a page pushed there would be hidden with the keyboard left behind.
        if (presentationFor(item, options, nav.width) === "panel" || panels.children.length > 0) {
            panelRoute.createObject(panels, { page: item, duration: duration })
        } else {
            // A page may name its own route (the call screen fades and grows instead of sliding).
            nav.route = item.pageRoute === "call" ? "call" : ""
            nav.motionDuration = duration > 0 && nav.route === "call" ? 260 : duration
            stack.push(item, {}, duration > 0 ? StackView.PushTransition : StackView.Immediate)
        }
        focusPage(item)
        return item
    }

    // The keyboard goes to the page's first control (a page may name its own by
    // `initialFocusItem`), or to the page itself.
    function focusPage(page) {
        if (!page)
            return
        const chosen = page.initialFocusItem
        if (chosen && chosen.visible && chosen.enabled) {
            chosen.forceActiveFocus(Qt.OtherFocusReason)
            return
        }
        page.forceActiveFocus(Qt.OtherFocusReason)
    }

    function focusTop() {
        if (panels.children.length > 0)
            focusPage(panels.children[panels.children.length - 1].page)
        else if (stack.currentItem)
            focusPage(stack.currentItem === stack.get(0) ? stack.currentItem.item : stack.currentItem)
    }

    // Pages the stack has let go of are destroyed once their exit has been drawn: nothing of
    // a closed page (timers, requests, the camera) outlives it.
    property var leaving: []
    function release(items) {
        leaving = leaving.concat(items)
        if (!stack.busy)
            destroyLeaving()
    }
    function destroyLeaving() {
        const items = leaving
        leaving = []
        for (let i = 0; i < items.length; ++i)
            items[i].destroy()
    }
    Connections {
        target: stack
        function onBusyChanged() {
            if (stack.busy)
                return
            nav.settle(stack.currentItem)
            nav.destroyLeaving()
        }
    }

    // The page's own look when it lies in the stack: a finished or skipped transition
    // leaves none of its movement or shade behind.
    function settle(item) {
        if (item) {
            item.x = 0
            item.opacity = 1
            item.scale = 1
        }
    }

    function popTop(duration) {
        const page = stack.currentItem
        nav.route = page && page.pageRoute === "call" ? "call" : ""
        nav.motionDuration = duration > 0 && nav.route === "call" ? 360 : duration
        stack.pop(duration > 0 ? StackView.PopTransition : StackView.Immediate)
        if (duration === 0)
            settle(stack.currentItem)
        release([page])
        focusTop()
    }

    // Closes the top-most page (panel first).
    function close() {
        if (panels.children.length > 0) {
            panels.children[panels.children.length - 1].close()
            return
        }
        if (stack.depth > 1)
            popTop(motionFor(stack.currentItem))
    }

    // Back to the home screen: every panel and pushed page goes.
    function popToFirst() {
        for (let i = panels.children.length - 1; i >= 0; --i)
            panels.children[i].destroy()
        const pages = []
        for (let i = stack.depth - 1; i > 0; --i)
            pages.push(stack.get(i, StackView.DontLoad))
        stack.pop(null, StackView.Immediate)
        settle(stack.currentItem)
        release(pages)
        focusTop()
    }

    // Escape and Alt+Left (and the mouse's back button) close the top page or panel.
    Keys.onPressed: function (event) {
        const back = event.key === Qt.Key_Escape || event.key === Qt.Key_Back
                     || (event.key === Qt.Key_Left && (event.modifiers & Qt.AltModifier))
        if (back && nav.depth > 1) {
            nav.close()
            event.accepted = true
        }
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.BackButton
        enabled: nav.depth > 1
        onClicked: nav.close()
    }

    // Dragging a pushed page from its left edge to the right goes back. The swipe only
    // watches: a click near the edge (a back button) reaches the control under it.
    EdgeSwipe {
        id: edge
        objectName: "edgeDrag"
        anchors.fill: parent
        active: stack.depth > 1 && panels.children.length === 0
        onMoved: function (distance) {
            if (stack.currentItem && !stack.busy)
                stack.currentItem.x = distance
        }
        onReleased: function (distance) {
            const page = stack.currentItem
            if (!page || stack.depth < 2)
                return
            if (distance > stack.width / 3)
                nav.popTop(nav.motionFor(page))
            else
                page.x = 0
        }

        StackView {
            id: stack
            anchors.fill: parent
            // Below a panel nothing takes the keyboard.
            enabled: panels.children.length === 0
            initialItem: Loader {
                objectName: "homeLoader"
                sourceComponent: nav.home
                onLoaded: if (stack.depth === 1 && panels.children.length === 0) nav.focusPage(item)
            }

            readonly property bool callRoute: nav.route === "call"
            pushEnter: Transition {
                XAnimator { from: stack.callRoute ? 0 : stack.width; to: 0; duration: nav.motionDuration; easing.type: Easing.OutCubic }
                OpacityAnimator { from: stack.callRoute ? 0 : 1; to: 1; duration: nav.motionDuration; easing.type: Easing.OutCubic }
                ScaleAnimator { from: stack.callRoute ? 0.965 : 1; to: 1; duration: nav.motionDuration; easing.type: Easing.OutCubic }
            }
            pushExit: Transition {
                XAnimator { from: 0; to: stack.callRoute ? 0 : -stack.width * 0.3; duration: nav.motionDuration; easing.type: Easing.OutCubic }
                OpacityAnimator { from: 1; to: stack.callRoute ? 1 : 0.7; duration: nav.motionDuration }
            }
            popEnter: Transition {
                XAnimator { from: stack.callRoute ? 0 : -stack.width * 0.3; to: 0; duration: nav.motionDuration; easing.type: Easing.OutCubic }
                OpacityAnimator { from: stack.callRoute ? 1 : 0.7; to: 1; duration: nav.motionDuration }
            }
            popExit: Transition {
                XAnimator { to: stack.callRoute ? 0 : stack.width; duration: nav.motionDuration; easing.type: Easing.OutCubic }
                OpacityAnimator { from: 1; to: stack.callRoute ? 0 : 1; duration: nav.motionDuration; easing.type: Easing.InCubic }
                ScaleAnimator { from: 1; to: stack.callRoute ? 0.965 : 1; duration: nav.motionDuration; easing.type: Easing.InCubic }
            }
        }
    }

    Item {
        id: panels
        anchors.fill: parent
    }

    Component {
        id: panelRoute
        Item {
            id: route
            property Item page
            property int duration: 180
            readonly property real panelWidth: page && page.panelWidth > 0 ? page.panelWidth : 400
            property bool closing: false
            anchors.fill: parent
            objectName: "panelRoute"

            function close() {
                if (closing)
                    return
                closing = true
                hide.start()
            }
            // The page goes with its panel.
            Component.onDestruction: {
                if (page)
                    page.destroy()
                Qt.callLater(nav.focusTop)
            }

            Rectangle {
                id: barrier
                objectName: "panelBarrier"
                anchors.fill: parent
                color: Qt.rgba(0, 0, 0, 0.54)
                opacity: 0
                Accessible.role: Accessible.Button
                Accessible.name: "Закрыть панель"
                Accessible.onPressAction: route.close()
                MouseArea { anchors.fill: parent; onClicked: route.close() }
            }

            Rectangle {
                id: sheet
                objectName: "panelSheet"
                width: route.panelWidth
                height: route.height - 40
                y: 20
                x: route.width - width + offset
                property real offset: width * 0.06
                radius: 16
                color: Kilm.theme.surface
                opacity: 0
                clip: true
                MouseArea { anchors.fill: parent } // taps inside stay inside
                Component.onCompleted: {
                    route.page.parent = sheet
                    route.page.anchors.fill = sheet
                }
            }

            ParallelAnimation {
                id: show
                running: true
                NumberAnimation { target: barrier; property: "opacity"; to: 1; duration: route.duration; easing.type: Easing.OutCubic }
                NumberAnimation { target: sheet; property: "opacity"; to: 1; duration: route.duration; easing.type: Easing.OutCubic }
                NumberAnimation { target: sheet; property: "offset"; to: 0; duration: route.duration; easing.type: Easing.OutCubic }
            }
            SequentialAnimation {
                id: hide
                ParallelAnimation {
                    NumberAnimation { target: barrier; property: "opacity"; to: 0; duration: route.duration; easing.type: Easing.InCubic }
                    NumberAnimation { target: sheet; property: "opacity"; to: 0; duration: route.duration; easing.type: Easing.InCubic }
                    NumberAnimation { target: sheet; property: "offset"; to: sheet.width * 0.06; duration: route.duration; easing.type: Easing.InCubic }
                }
                ScriptAction { script: route.destroy() }
            }
        }
    }
}
