import QtQuick
import Kestalunid

// The root of the interface once the client has started: picks the home screen from the
// session state and applies the appearance choices (theme, accent, text scale, motion,
// app background) to every page. `appState` is anything with `signedIn` and `needsProfile`,
// and either `appearanceValues` (an `Appearance`: the session's own at run time) or a plain
// `appearance` map (a fixture in tests and the gallery).
Item {
    id: app
    property QtObject appState: null

    // The appearance in force; each of its values announces only its own changes, so a
    // change of the client state elsewhere recomputes nothing here.
    readonly property Appearance look: appState && appState.appearanceValues ? appState.appearanceValues : fixtureLook
    Appearance {
        id: fixtureLook
        map: app.appState && !app.appState.appearanceValues && app.appState.appearance ? app.appState.appearance : ({})
    }
    Binding { target: app.look; property: "systemDark"; value: KilmPlatform.systemDark }

    readonly property string themeMode: look.themeMode
    readonly property bool dark: look.dark
    readonly property color accent: look.accent
    readonly property bool transparentScreens: look.transparentScreens
    readonly property var opaqueTheme: Kilm.kilmTheme(dark, accent)
    readonly property var theme: transparentScreens ? Kilm.withTransparentScreens(opaqueTheme) : opaqueTheme
    readonly property real textScale: look.textScale
    readonly property bool animations: look.animations
    readonly property string backgroundImage: look.backgroundImage
    readonly property real backgroundOpacity: look.backgroundOpacity
    readonly property real backgroundShade: look.backgroundShade
    readonly property string homeName: !appState || !appState.signedIn ? "AuthPage"
                                       : appState.needsProfile ? "RegistrationPage" : "HomeShell"
    readonly property alias navigator: navigator

    Binding { target: Kilm; property: "theme"; value: app.theme }
    Binding { target: Kilm; property: "textScale"; value: app.textScale }
    Binding { target: Kilm; property: "navigator"; value: navigator }
    Binding { target: Kilm; property: "session"; value: app.appState }
    Binding { target: Kilm; property: "appearance"; value: app.look }

    // Controls drawn by the Qt Quick style (the file dialogs) take the window's palette: the
    // theme's colours.
    readonly property var window: Window.window
    function applyPalette() {
        if (window)
            Kilm.applyPalette(window.palette, opaqueTheme)
    }
    onWindowChanged: applyPalette()
    onOpaqueThemeChanged: applyPalette()
    Component.onCompleted: applyPalette()

    // The painted background: the theme's opaque screen colour, and the user's picture over
    // it when there is one that loads (a missing or broken file leaves the plain colour).
    Rectangle {
        id: backdrop
        objectName: "backdrop"
        anchors.fill: parent
        color: app.opaqueTheme.background
        Behavior on color { ColorAnimation { duration: app.animations && !KilmPlatform.reduceMotion ? 200 : 0 } }

        Image {
            id: picture
            objectName: "backgroundPicture"
            anchors.fill: parent
            source: KilmSupport.imageSource(app.backgroundImage)
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            cache: false
            opacity: app.backgroundOpacity
            visible: status === Image.Ready
        }
        Rectangle {
            objectName: "backgroundShade"
            anchors.fill: parent
            color: "black"
            opacity: app.backgroundShade
            visible: picture.visible
        }
    }

    KilmMotion {
        id: motion
        objectName: "appMotion"
        anchors.fill: parent
        animations: app.animations

        PageNavigator {
            id: navigator
            anchors.fill: parent
            home: {
                switch (app.homeName) {
                case "AuthPage": return authHome
                case "RegistrationPage": return registrationHome
                default: return shellHome
                }
            }
        }
    }

    Component { id: authHome; AuthPage { registration: false } }
    Component { id: registrationHome; RegistrationPage {} }
    Component { id: shellHome; HomeShell {} }
}
