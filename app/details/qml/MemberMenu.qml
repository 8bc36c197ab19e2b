import QtQuick
import Kestalunid

// The menu of one group member: the entries the viewer's role allows ({value, label, danger}),
// beside the button that opened it (`anchorX`, `anchorY` in the window). Closes with the
// chosen entry's value, or with nothing.
FloatingLayer {
    id: menu
    objectName: "memberMenu"
    property var entries: []
    property real anchorX: width
    property real anchorY: 0

    barrierOpacity: 0.38
    closeName: "Закрыть меню участника"
    duration: 170
    fromScale: 0.94
    origin: Item.TopRight

    MouseArea { x: card.x; y: card.y; width: card.width; height: card.height }

    FloatingMenuSurface {
        id: card
        menuWidth: 270
        x: Math.max(12, Math.min(menu.anchorX - width, menu.width - width - 12))
        y: Math.max(12, Math.min(menu.anchorY, menu.height - height - 12))
        Repeater {
            model: menu.entries
            delegate: Column {
                id: entry
                required property int index
                required property var modelData
                width: card.width
                FloatingMenuDivider { visible: entry.index > 0 }
                MenuActionButton {
                    objectName: "memberMenu_" + entry.modelData.value
                    iconName: entry.modelData.value === "remove" ? "trash"
                            : entry.modelData.value === "owner" ? "verified-user"
                            : entry.modelData.value === "admin" ? "admin-panel" : "person"
                    label: entry.modelData.label
                    destructive: entry.modelData.danger === true
                    tapAction: function () { menu.close(entry.modelData.value) }
                }
            }
        }
    }
}
