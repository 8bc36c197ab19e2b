import QtQuick
import Kestalunid

// The window's content: the splash while the client starts, then the app root for the rest
// of the run (the splash never comes back).
Item {
    id: main
    property bool started: false
    readonly property QtObject session: Program.session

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

    Loader {
        id: content
        anchors.fill: parent
        sourceComponent: main.started ? appComponent : splashComponent
    }

    Component { id: splashComponent; SplashPage {} }
    Component {
        id: appComponent
        KestalunidApp {
            appState: main.session
            onHomeNameChanged: main.traceScreen(homeName)
            Component.onCompleted: main.traceScreen(homeName)
        }
    }
}
