import QtQuick
import Kestalunid

// Round video notes in messages: one still loading and one that could not be fetched, each
// in the own message's colour and in another's, dark theme.
Item {
    width: 560
    height: 560
    Appearance { id: values; map: ({ theme: "Тёмная" }) }
    Binding { target: Kilm; property: "theme"; value: Kilm.kilmTheme(values.dark, values.accent) }
    Rectangle { anchors.fill: parent; color: Kilm.theme.background }
    Grid {
        anchors.centerIn: parent
        columns: 2
        spacing: 40
        VideoNoteBubble { durationMs: 37000; fileName: "Видеосообщение.mp4" }
        VideoNoteBubble { durationMs: 5000; fileName: "Видеосообщение.mp4"; color: "#09090B" }
        VideoNoteBubble { durationMs: 65000; messageId: "gone"; fileName: "Видеосообщение.mp4" }
        VideoNoteBubble { durationMs: 3000; messageId: "gone"; fileName: "Видеосообщение.mp4"; color: "#09090B" }
    }
}
