pragma Singleton
import QtQuick
import Kestalunid

// The design system's shared values and operations: colour tokens, the theme of the frame,
// text styles, avatar rules, the transient notice, dialogs and page presentation.
QtObject {
    id: kilm

    readonly property color defaultAccent: "#2AABEE"
    readonly property color textOnAccent: "#09090B"
    readonly property color primaryText: "#F4F4F5"
    readonly property color secondaryText: "#A1A1AA"
    readonly property color hintText: "#71717A"
    readonly property color online: "#22C55E"
    readonly property color danger: "#FF5252"
    readonly property var avatarPalette: ["#A78BFA", "#14B8A6", "#818CF8", "#FB7185", "#F59E0B", "#34D399"]
    readonly property string fontFamily: KilmSupport.fontFamily

    // Set by the root: the theme in force, the text scale (fontSize / 14) and the window's
    // page navigator that openPage uses when a context has none of its own.
    property var theme: kilmTheme(true, defaultAccent)
    property real textScale: 1.0
    property Item navigator: null
    // The session the root shows (`signedIn`, `needsProfile`, `profile`, …): Program.session at
    // run time, a fixture in tests and the gallery.
    property QtObject session: null
    // The appearance choices in force as typed values (`accent`, `chatFilter`, `wallpaper`,
    // `inAppNotifications`, …), each with its own change signal; set by the root.
    property Appearance appearance: null

    function alpha(c, a) {
        const k = Qt.color(c)
        return Qt.rgba(k.r, k.g, k.b, a)
    }

    function kilmTheme(dark, accent) {
        const a = Qt.color(accent)
        return {
            dark: dark,
            accent: a,
            primary: a,
            onPrimary: textOnAccent,
            surface: dark ? Qt.color("#141418") : Qt.color("#FFFFFF"),
            background: dark ? Qt.color("#09090B") : Qt.color("#F5F5F7"),
            onSurface: dark ? Qt.color("#F4F4F5") : Qt.color("#18181B"),
            divider: dark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(0, 0, 0, 0.07),
            hover: Qt.rgba(1, 1, 1, 0.04),
            topBar: dark ? Qt.color("#141418") : Qt.color("#FFFFFF"),
            topBarTitle: dark ? Qt.color("#F4F4F5") : Qt.color("#18181B"),
            fieldFill: dark ? Qt.color("#1E1E23") : Qt.color("#F0F0F3"),
            fieldOutline: dark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(0, 0, 0, 0.12),
            fieldFocusOutline: a,
            hint: Qt.color("#71717A"),
            navigationBar: dark ? Qt.color("#141418") : Qt.color("#FFFFFF"),
            navigationIndicator: alpha(a, 0.12),
            listIcon: Qt.color("#A1A1AA")
        }
    }

    // The palette of controls that the Qt Quick style draws (the file dialogs) in the theme's
    // colours, so that they sit in the program's look instead of the system's.
    function applyPalette(palette, theme) {
        const dark = theme.dark
        const roles = {
            window: theme.surface,
            windowText: theme.onSurface,
            base: theme.fieldFill,
            alternateBase: dark ? Qt.color("#18181D") : Qt.color("#F7F7F9"),
            text: theme.onSurface,
            button: theme.fieldFill,
            buttonText: theme.onSurface,
            brightText: dark ? Qt.color("#FFFFFF") : Qt.color("#09090B"),
            light: dark ? Qt.color("#1E1E23") : Qt.color("#F5F5F7"),
            midlight: dark ? Qt.color("#26262C") : Qt.color("#E4E4E7"),
            mid: dark ? Qt.color("#3F3F46") : Qt.color("#A1A1AA"),
            dark: dark ? Qt.color("#2A2A30") : Qt.color("#D4D4D8"),
            shadow: Qt.color("#000000"),
            highlight: theme.accent,
            // file rows mark the chosen one with a faint accent tint: the text stays the theme's
            highlightedText: theme.onSurface,
            placeholderText: hintText,
            link: theme.accent,
            linkVisited: theme.accent,
            toolTipBase: dark ? Qt.color("#202026") : Qt.color("#FFFFFF"),
            toolTipText: theme.onSurface
        }
        for (const role in roles)
            palette[role] = roles[role]
        palette.disabled.text = secondaryText
        palette.disabled.windowText = secondaryText
        palette.disabled.buttonText = secondaryText
    }

    // The same theme with a see-through screen background (an app picture shows behind).
    function withTransparentScreens(theme) {
        const copy = Object.assign({}, theme)
        copy.background = Qt.rgba(0, 0, 0, 0)
        return copy
    }

    // A "Geist" text style; `options` may carry color, height (line height factor) and weight.
    function kilmText(size, options) {
        const o = options || {}
        const weight = o.weight !== undefined ? o.weight : Font.Normal
        return {
            size: size,
            pixelSize: size * textScale,
            color: o.color !== undefined ? Qt.color(o.color) : primaryText,
            height: o.height !== undefined ? o.height : 1.3,
            weight: weight,
            font: Qt.font({ family: fontFamily, pixelSize: Math.max(1, size * textScale), weight: weight })
        }
    }

    // The font of a "Geist" text style, made once per size and weight: long lists bind many
    // texts, and a style object built for each binding costs more than the text's own layout.
    property var _fonts: ({})
    function kilmFont(size, weight) {
        const w = weight !== undefined ? weight : Font.Normal
        const pixels = Math.max(1, size * textScale)
        const key = fontFamily + "|" + pixels + "|" + w
        let font = _fonts[key]
        if (font === undefined) {
            font = Qt.font({ family: fontFamily, pixelSize: pixels, weight: w })
            _fonts[key] = font
        }
        return font
    }

    function _avatarColor(name) {
        return KilmSupport._avatarColor(name === undefined || name === null ? "" : String(name))
    }

    function avatarInitials(name) {
        return KilmSupport.avatarInitials(name === undefined || name === null ? "" : String(name))
    }

    // The window's top-most item above `context` (its content item), where layers go.
    function topItemOf(context) {
        let item = context
        while (item && item.parent)
            item = item.parent
        return item
    }

    // A short message that needs no answer; removed 2.3 s after it appears.
    function notice(context, text) {
        const layer = topItemOf(context)
        if (!layer)
            return null
        if (!noticeComponent)
            noticeComponent = component("Notice")
        return noticeComponent.createObject(layer, { text: String(text) })
    }

    // Shows a dialog as a modal layer. `actions(dialog)` gives the buttons as objects
    // { text, result, danger, filled, enabled, run, keepsOpen }; a button runs its `run` (when
    // given) and closes the dialog with its result, unless it `keepsOpen`. The promise settles
    // with that result, or undefined when the dialog was dismissed. `options`: `icon` (an
    // icon above the title), `iconSize` (28), `dismissible` (true; false: neither a tap
    // outside nor Escape closes it, only its actions do), `selectable` (the message can be
    // selected and copied).
    function showKilmDialog(context, title, message, actions, options) {
        const parentItem = topItemOf(context)
        if (!dialogLayerComponent)
            dialogLayerComponent = component("KilmDialogLayer")
        return new Promise(function (resolve) {
            const o = options || {}
            const dialog = dialogLayerComponent.createObject(parentItem, { title: title, message: message,
                                                                          icon: o.icon ? o.icon : "",
                                                                          iconSize: o.iconSize > 0 ? o.iconSize : 28,
                                                                          dismissible: o.dismissible !== false,
                                                                          selectable: o.selectable === true })
            if (!dialog) {
                resolve(undefined)
                return
            }
            dialog.actions = actions ? actions(dialog) : []
            dialog.finished.connect(function (result) {
                resolve(result)
                dialog.destroy()
            })
            dialog.open()
        })
    }

    // Shows a bottom sheet (a URL or Component whose root is a BottomSheet) over the window of
    // `context`. The promise settles with the result the sheet closed with (undefined when it
    // was dismissed).
    function showSheet(context, sheetSource, properties) {
        const parentItem = topItemOf(context)
        return new Promise(function (resolve) {
            const made = sheetSource && sheetSource.createObject ? sheetSource : Qt.createComponent(sheetSource)
            const sheet = made && made.status === Component.Ready ? made.createObject(parentItem, properties || {}) : null
            if (!sheet) {
                if (made && made.status === Component.Error)
                    console.warn(made.errorString())
                resolve(undefined)
                return
            }
            sheet.finished.connect(function (result) {
                resolve(result)
                sheet.destroy()
            })
            sheet.open()
        })
    }

    // Opens a page (a Component or a URL) above the current screen of `context` and returns
    // at once. `options.panel`: prefer the right-hand panel on a wide window.
    function openPage(context, page, options) {
        const navigator = findNavigator(context)
        if (!navigator)
            return null
        return navigator.openPage(context, page, options || {})
    }

    function findNavigator(context) {
        for (let item = context; item; item = item.parent)
            if (item.kilmNavigator === true)
                return item
        return navigator
    }

    // Made on first use: the notice and the dialog read this singleton themselves.
    property Component noticeComponent: null
    property Component dialogLayerComponent: null
    function component(name) {
        const c = Qt.createComponent(Qt.resolvedUrl(name + ".qml"))
        if (c.status === Component.Error)
            console.warn(c.errorString())
        return c
    }
}
