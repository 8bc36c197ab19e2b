import QtQuick
import Kestalunid

// The notification topic: per chat kind a switch, a sound, a vibration and the preview, then
// the in-chat sound, vibration, in-app notifications and whether closing the window keeps the
// program in the tray.
Item {
    id: body
    property Item detail: null
    readonly property AppearanceEditor editor: detail ? detail.editor : null

    PageBody {
        SettingsNote {
            objectName: "notificationsNote"
            text: "Эти настройки применяются к уведомлениям внутри открытого приложения. Фоновые системные уведомления требуют отдельной APNs-сборки."
        }
        Repeater {
            model: ["Личные чаты", "Группы"]
            delegate: Column {
                id: section
                required property string modelData
                width: parent ? parent.width : 0
                SectionLabel { text: section.modelData }
                Panel {
                    width: parent.width
                    SettingsFlagRow { editor: body.editor; key: section.modelData + ".enabled"; title: "Уведомления" }
                    SettingsChoiceRow {
                        editor: body.editor
                        key: section.modelData + ".sound"
                        iconName: "bell"
                        title: "Звук"
                        options: ["Стандартный", "Тихий", "Выключен"]
                        fallback: "Стандартный"
                    }
                    SettingsChoiceRow {
                        editor: body.editor
                        key: section.modelData + ".vibration"
                        iconName: "phone"
                        title: "Вибрация"
                        options: ["По умолчанию", "Короткая", "Выключена"]
                        fallback: "По умолчанию"
                    }
                    SettingsFlagRow { editor: body.editor; key: section.modelData + ".preview"; title: "Предпросмотр" }
                }
            }
        }
        SectionLabel { text: "Другое" }
        Panel {
            SettingsFlagRow { editor: body.editor; key: "chatSound"; title: "Звук в чате" }
            SettingsFlagRow { editor: body.editor; key: "vibration"; title: "Вибрация" }
            SettingsFlagRow { editor: body.editor; key: "inAppNotifications"; title: "Уведомления внутри приложения" }
            SettingsFlagRow {
                editor: body.editor
                key: "closeToTray"
                fallback: false
                title: "Сворачивать в трей при закрытии"
                subtitle: "Окно закрывается, программа остаётся в трее (где он есть)"
            }
        }
    }
}
