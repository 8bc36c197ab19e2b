import QtQuick
import Kestalunid

// The reasons a user can be reported for, at the bottom of the window over a dark barrier.
// Closes with the chosen reason's key, or with nothing from the barrier or Escape.
FloatingLayer {
    id: choice
    objectName: "reportReasonChoice"
    barrierOpacity: 0.58
    closeName: "Закрыть выбор причины"
    duration: 190
    fromScale: 1
    origin: Item.Bottom
    slideFraction: 0.12
    slideItem: card

    readonly property var reasons: [
        { key: "spam", label: "Спам", icon: "mark-unread" },
        { key: "fraud", label: "Мошенничество", icon: "shield-question" },
        { key: "impersonation", label: "Выдаёт себя за другого", icon: "person-search" },
        { key: "violence", label: "Насилие или угрозы", icon: "warning" },
        { key: "sexual", label: "Недопустимый контент", icon: "eye-off" },
        { key: "other", label: "Другое", icon: "more-horiz" }
    ]

    MouseArea { x: card.x; y: card.y; width: card.width; height: card.height }

    FloatingMenuSurface {
        id: card
        menuWidth: choice.width - 24
        x: 12
        y: choice.height - height - 12
        Accessible.role: Accessible.Dialog
        Accessible.name: "Причина жалобы"

        Item {
            width: card.width
            height: heading.implicitHeight + 24
            Text {
                id: heading
                x: 18
                y: 16
                text: "Причина жалобы"
                font: Kilm.kilmText(18, { weight: Font.Bold }).font
                color: "#F3F3F7"
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
        Repeater {
            model: choice.reasons
            delegate: Column {
                id: entry
                required property int index
                required property var modelData
                width: card.width
                MenuActionButton {
                    objectName: "report_" + entry.modelData.key
                    iconName: entry.modelData.icon
                    label: entry.modelData.label
                    tapAction: function () { choice.close(entry.modelData.key) }
                }
                FloatingMenuDivider { visible: entry.index < choice.reasons.length - 1 }
            }
        }
    }
}
