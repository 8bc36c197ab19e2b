import QtQuick
import Kestalunid

// The theme of a conversation scene: the appearance map given, applied to the design system.
Item {
    id: look
    property var map: ({ theme: "Тёмная" })
    Appearance { id: values; map: look.map }
    Binding { target: Kilm; property: "theme"; value: Kilm.kilmTheme(values.dark, values.accent) }
    Binding { target: Kilm; property: "appearance"; value: values }
}
