import QtQuick
import Kestalunid

// The design-system components side by side in the dark theme.
Rectangle {
    width: 1280
    height: 900
    color: Kilm.theme.background

    Row {
        x: 24
        y: 24
        spacing: 32

        Column {
            width: 360
            spacing: 14
            SectionLabel { text: "КНОПКИ" }
            KilmButton { width: parent.width; label: "Продолжить"; tapAction: function () {} }
            KilmButton { width: parent.width; label: "Продолжить"; tapAction: function () {}; busy: true }
            KilmButton { width: parent.width; label: "Без действия" }
            SectionLabel { text: "ПОЛЯ" }
            KilmField { width: parent.width; label: "Имя"; hint: "Как вас зовут" }
            KilmField { width: parent.width; label: "О себе"; hint: "Пара слов о вас"; lines: 3 }
            SearchBox { hint: "Поиск" }
        }

        Column {
            width: 380
            spacing: 14
            SectionLabel { text: "ГРУППА" }
            Panel {
                width: parent.width
                Item { height: 52; Text { x: 16; anchors.verticalCenter: parent.verticalCenter; text: "Уведомления"; color: Kilm.primaryText; font: Kilm.kilmText(15).font } }
                Item { height: 52; Text { x: 16; anchors.verticalCenter: parent.verticalCenter; text: "Конфиденциальность"; color: Kilm.primaryText; font: Kilm.kilmText(15).font } }
                Item { height: 52; Text { x: 16; anchors.verticalCenter: parent.verticalCenter; text: "Оформление"; color: Kilm.primaryText; font: Kilm.kilmText(15).font } }
            }
            SectionLabel { text: "АВАТАРЫ" }
            Row {
                spacing: 10
                Avatar { name: "анна  мария   петрова"; radiusSize: 24 }
                Avatar { name: "😀 Смайлик"; radiusSize: 24 }
                Avatar { name: "   "; radiusSize: 24 }
                Avatar { name: "𝓩oe"; radiusSize: 24 }
                UserAvatar { name: "Олег"; radiusSize: 24; online: true }
                UserAvatar { name: "Битая ссылка"; avatarUrl: "/nonexistent/picture.png"; radiusSize: 24 }
                UserAvatar { name: "С картинкой"; avatarUrl: KilmSupport.asset("branding/kestalunid_icon.png").toString(); radiusSize: 24; online: true }
            }
            SectionLabel { text: "ЛОГОТИП И ЗНАЧКИ" }
            Row {
                spacing: 16
                KilmLogo { size: 64 }
                FigmaIcon { name: "registration-imgCamera"; size: 20 }
                BotBadge {}
            }
        }

        Column {
            width: 400
            spacing: 14
            SectionLabel { text: "МЕНЮ" }
            FloatingMenuSurface {
                menuWidth: 260
                FloatingActionRow { icon: "reply"; label: "Ответить" }
                FloatingMenuDivider {}
                FloatingActionRow { icon: "trash"; label: "Удалить"; destructive: true }
            }
            SectionLabel { text: "ПУСТО" }
            Item {
                width: 400
                height: 360
                EmptyState {
                    icon: "chat"
                    title: "Нет сообщений"
                    message: "Напишите первым — собеседник увидит сообщение сразу."
                    action: Component { KilmButton { label: "Написать"; tapAction: function () {} } }
                }
            }
        }
    }
}
