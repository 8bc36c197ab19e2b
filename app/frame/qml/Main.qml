import QtQuick
import Kestalunid

// The window's content: the splash while the client starts, then the app root for the rest
// of the run (the splash never comes back).
Item {
    id: main
    property bool started: false
    readonly property QtObject session: Program.session
    // The tray icon and the desktop's notifications watch the window this root is shown in.
    readonly property var hostWindow: Window.window
    onHostWindowChanged: if (hostWindow) Program.attachWindow(hostWindow)

    onStartedChanged: if (started) content.setSource(Qt.resolvedUrl("KestalunidApp.qml"), { appState: main.session })

    property string tracedScreen: ""
    function traceScreen(name) {
        if (name !== tracedScreen) {
            tracedScreen = name
            Program.trace("screen " + name)
        }
    }

    Component.onCompleted: {
        traceScreen("SplashPage")
        if (session.initialized)
            started = true
    }
    Connections {
        target: main.session
        function onChanged() {
            if (main.session.initialized)
                main.started = true
        }
    }

    SplashPage {
        anchors.fill: parent
        visible: content.status !== Loader.Ready
        failure: main.session.startFailure
        onRetry: Program.retryStart()
    }

    // Loaded by name only once the start has ended, so that the first frame needs no more
    // than the splash (the root pulls in the controls and every screen).
    Loader {
        id: content
        anchors.fill: parent
        onLoaded: {
            Program.markAfterFrame(main.hostWindow, "home-frame")
            // the keyboard starts in the first screen's first control
            Qt.callLater(function () {
                if (content.item)
                    content.item.navigator.focusTop()
            })
            main.traceScreen(item.homeName)
            item.homeNameChanged.connect(function () { main.traceScreen(content.item.homeName) })
        }
    }
}
