import QtQuick
import Kestalunid

// Where to delete a message: "Удалить у меня" closes with "me", and for own messages
// "Удалить у всех" closes with "everyone". A card at the bottom centre that slides up.
FloatingLayer {
    id: choice
    objectName: "deleteChoice"
    property bool own: false

    barrierOpacity: 0.58
    closeName: "Закрыть удаление сообщения"
    duration: 190
    fromScale: 1
    slideFraction: 0.12
    slideItem: card
    origin: Item.Bottom

    MouseArea { x: card.x; y: card.y; width: card.width; height: card.height }

    FloatingMenuSurface {
        id: card
        menuWidth: Math.min(choice.width - 24, 560)
        x: (choice.width - width) / 2
        y: choice.height - height - 12
        Text {
            objectName: "deleteTitle"
            width: parent.width
            leftPadding: 18
            topPadding: 8
            bottomPadding: 8
            text: "Удалить сообщение"
            font: Kilm.kilmText(15, { weight: Font.DemiBold }).font
            color: "#A1A1AA"
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        MenuActionButton {
            objectName: "deleteForMe"
            iconName: "trash"
            label: "Удалить у меня"
            tapAction: function () { choice.close("me") }
        }
        FloatingMenuDivider { visible: choice.own }
        MenuActionButton {
            objectName: "deleteForEveryone"
            visible: choice.own
            iconName: "trash-x"
            label: "Удалить у всех"
            destructive: true
            tapAction: function () { choice.close("everyone") }
        }
    }
}
