import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// The window's pages: the home at the bottom, full pages pushed above it, and right-hand
// panels over everything on wide windows. Kilm.openPage finds the nearest navigator.
Item {
    id: nav
    readonly property bool kilmNavigator: true
    property Component home: null
    // Pages wider windows show as right-hand panels.
    readonly property int panelMinimumWindowWidth: 850
    property int motionDuration: 180
    readonly property int depth: stack.depth + panels.children.length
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
        if (presentationFor(item, options, nav.width) === "panel") {
            panelRoute.createObject(panels, { page: item, duration: duration })
        } else {
            nav.motionDuration = duration
            stack.push(item, {}, duration > 0 ? StackView.PushTransition : StackView.Immediate)
        }
        return item
    }

    // Closes the top-most page (panel first).
    function close() {
        if (panels.children.length > 0) {
            panels.children[panels.children.length - 1].close()
            return
        }
        if (stack.depth > 1) {
            nav.motionDuration = motionFor(stack.currentItem)
            stack.pop(nav.motionDuration > 0 ? StackView.PopTransition : StackView.Immediate)
        }
    }

    // Back to the home screen: every panel and pushed page goes.
    function popToFirst() {
        for (let i = panels.children.length - 1; i >= 0; --i)
            panels.children[i].destroy()
        stack.pop(null, StackView.Immediate)
    }

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: Loader {
            objectName: "homeLoader"
            sourceComponent: nav.home
        }

        pushEnter: Transition {
            XAnimator { from: stack.width; to: 0; duration: nav.motionDuration; easing.type: Easing.OutCubic }
        }
        pushExit: Transition {
            XAnimator { from: 0; to: -stack.width * 0.3; duration: nav.motionDuration; easing.type: Easing.OutCubic }
            OpacityAnimator { from: 1; to: 0.7; duration: nav.motionDuration }
        }
        popEnter: Transition {
            XAnimator { from: -stack.width * 0.3; to: 0; duration: nav.motionDuration; easing.type: Easing.OutCubic }
            OpacityAnimator { from: 0.7; to: 1; duration: nav.motionDuration }
        }
        popExit: Transition {
            XAnimator { to: stack.width; duration: nav.motionDuration; easing.type: Easing.OutCubic }
        }
    }

    // Dragging a pushed page from its left edge to the right goes back.
    MouseArea {
        id: edge
        visible: stack.depth > 1 && panels.children.length === 0
        width: 20
        height: parent.height
        property real startX: 0
        onPressed: function (mouse) { startX = mouse.x }
        onPositionChanged: function (mouse) {
            if (stack.currentItem)
                stack.currentItem.x = Math.max(0, mouse.x - startX)
        }
        onReleased: {
            const page = stack.currentItem
            if (!page)
                return
            if (page.x > stack.width / 3) {
                nav.motionDuration = nav.motionFor(page)
                stack.pop(nav.motionDuration > 0 ? StackView.PopTransition : StackView.Immediate)
            } else {
                page.x = 0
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

            Rectangle {
                id: barrier
                objectName: "panelBarrier"
                anchors.fill: parent
                color: Qt.rgba(0, 0, 0, 0.54)
                opacity: 0
                Accessible.role: Accessible.Button
                Accessible.name: "Закрыть панель"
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
