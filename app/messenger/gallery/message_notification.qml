import QtQuick
import Kestalunid

// In-app message notifications over a screen, dark theme: an ordinary one, one with a long
// title and body (the time stays, the body stops after two lines), one with a picture that
// does not load, and one with keyboard focus.
Rectangle {
    id: scene
    width: 520
    height: 520
    color: Kilm.theme.background

    Column {
        x: 24
        y: 20
        spacing: 10
        Repeater {
            model: 12
            Rectangle {
                width: 472
                height: 30
                radius: 8
                color: Kilm.theme.surface
            }
        }
    }

    Column {
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 14
        MessageNotification {
            width: parent.width
            title: "Анна Петрова"
            body: "Привет! Ты сегодня будешь на созвоне?"
            avatarName: "Анна Петрова"
        }
        MessageNotification {
            width: parent.width
            title: "Рабочая группа по запуску нового продукта в трёх городах одновременно"
            body: "Олег: коллеги, я выложил обновлённую презентацию и таблицу с бюджетом, посмотрите, пожалуйста, до вечера — завтра утром её надо отправить руководству, а потом ещё обсудить сроки"
            avatarName: "Рабочая группа"
        }
        MessageNotification {
            width: parent.width
            title: "Борис"
            body: "report-2024.pdf"
            avatarName: "Борис Смирнов"
            avatarUrl: "/nonexistent/boris.png"
        }
        MessageNotification {
            id: focused
            width: parent.width
            title: "Кира"
            body: "Новое сообщение"
            avatarName: "Кира"
        }
    }
    // once the window is shown, so that the focus counts as the keyboard's
    Timer { interval: 50; running: true; onTriggered: focused.forceActiveFocus(Qt.TabFocusReason) }
}
