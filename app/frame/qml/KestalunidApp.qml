import QtQuick
import Kestalunid

// The root of the interface once the client has started: picks the home screen from the
// session state and applies the appearance choices (theme, accent, text scale, motion,
// app background) to every page. `appState` is anything with `signedIn`, `needsProfile`
// and `appearance` (the client state at run time, a fixture in tests and the gallery).
Item {
    id: app
    property QtObject appState: null

    readonly property var appearance: appState && appState.appearance ? appState.appearance : ({})
    readonly property string themeMode: Appearance.themeMode(appearance)
    readonly property bool dark: themeMode === "dark" || (themeMode === "system" && KilmPlatform.systemDark)
    readonly property color accent: Appearance.accent(appearance)
    readonly property bool transparentScreens: Appearance.transparentScreens(appearance)
    readonly property var opaqueTheme: Kilm.kilmTheme(dark, accent)
    readonly property var theme: transparentScreens ? Kilm.withTransparentScreens(opaqueTheme) : opaqueTheme
    readonly property real textScale: Appearance.textScale(appearance)
    readonly property bool animations: Appearance.flag(appearance, "animations")
    readonly property var backgroundImage: Appearance.backgroundImage(appearance)
    readonly property real backgroundOpacity: Appearance.backgroundOpacity(appearance)
    readonly property real backgroundShade: Appearance.backgroundShade(appearance)
    readonly property string homeName: !appState || !appState.signedIn ? "AuthPage"
                                       : appState.needsProfile ? "RegistrationPage" : "HomeShell"
    readonly property alias navigator: navigator

    Binding { target: Kilm; property: "theme"; value: app.theme }
    Binding { target: Kilm; property: "textScale"; value: app.textScale }
    Binding { target: Kilm; property: "navigator"; value: navigator }
    Binding { target: Kilm; property: "session"; value: app.appState }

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
