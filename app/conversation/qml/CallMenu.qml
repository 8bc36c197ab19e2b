import QtQuick
import Kestalunid

// The call menu of the chat's header: "Аудиозвонок" closes it with "audio", "Видеозвонок"
// with "video". It sits at the top right under the header.
FloatingLayer {
    id: menu
    objectName: "callMenu"
    barrierOpacity: 0.38
    closeName: "Закрыть меню звонка"
    duration: 170
    fromScale: 0.94
    origin: Item.TopRight

    MouseArea { x: card.x; y: card.y; width: card.width; height: card.height }

    FloatingMenuSurface {
        id: card
        menuWidth: 246
        x: menu.width - width - 14
        y: 52
        MenuActionButton {
            objectName: "callAudio"
            iconName: "phone"
            label: "Аудиозвонок"
            tapAction: function () { menu.close("audio") }
        }
        FloatingMenuDivider {}
        MenuActionButton {
            objectName: "callVideo"
            iconName: "video"
            label: "Видеозвонок"
            tapAction: function () { menu.close("video") }
        }
    }
}
