import QtQuick
import Kestalunid

// The storage topic: what the offline copy and the opened files take, clearing them, and the
// stored media download choices.
Item {
    id: body
    property Item detail: null
    readonly property AppearanceEditor editor: detail ? detail.editor : null
    readonly property var downloadOptions: ["Выключена", "Фото и аудио", "Все медиафайлы"]
    readonly property alias usage: usage

    StorageUsage {
        id: usage
        operations: body.detail ? body.detail.ops : null
        onCleared: Kilm.notice(body, "Локальный кэш очищен.")
        onFailed: function (message) { Kilm.notice(body, message) }
    }

    PageBody {
        SectionLabel { text: "Хранилище устройства" }
        Rectangle {
            objectName: "offlineCachePanel"
            width: parent.width
            height: column.height + 32
            radius: 16
            color: Kilm.theme.surface
            border.width: 1
            border.color: Kilm.theme.divider
            Column {
                id: column
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 10
                Row {
                    spacing: 12
                    width: parent.width
                    Rectangle {
                        width: 40
                        height: 40
                        radius: 12
                        color: Kilm.alpha(Kilm.theme.accent, 0.14)
                        KilmIcon { anchors.centerIn: parent; name: "storage"; size: 22; color: Kilm.theme.accent }
                    }
                    Text {
                        width: parent.width - 52
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Offline-кэш Kestalunid"
                        wrapMode: Text.WordWrap
                        font: Kilm.kilmText(16, { weight: Font.DemiBold }).font
                        color: Kilm.theme.onSurface
                    }
                }
                Text {
                    width: parent.width
                    text: "Последние чаты, сообщения и изображения остаются доступны после кратковременной потери сети."
                    wrapMode: Text.WordWrap
                    font: Kilm.kilmText(13).font
                    lineHeight: 1.3
                    color: Kilm.secondaryText
                }
                Column {
                    width: parent.width
                    spacing: 2
                    visible: usage.measured
                    Text {
                        objectName: "offlineUsage"
                        width: parent.width
                        text: "Копия чатов: " + usage.offlineText
                        wrapMode: Text.WordWrap
                        font: Kilm.kilmText(13, { weight: Font.Medium }).font
                        color: Kilm.theme.onSurface
                    }
                    Text {
                        objectName: "memoryUsage"
                        width: parent.width
                        text: "Открытые вложения: " + usage.memoryText
                        wrapMode: Text.WordWrap
                        font: Kilm.kilmText(13, { weight: Font.Medium }).font
                        color: Kilm.theme.onSurface
                    }
                }
                KilmButton {
                    objectName: "clearCacheButton"
                    outlined: true
                    iconName: "trash"
                    label: "Очистить локальный кэш"
                    busy: usage.clearing
                    tapAction: function () { usage.clear() }
                }
            }
        }
        Item { width: 1; height: 20 }
        SectionLabel { text: "Автозагрузка медиа · предпочтения" }
        Panel {
            SettingsChoiceRow {
                editor: body.editor
                key: "download.mobile"
                iconName: "phone"
                title: "Через мобильную сеть"
                options: body.downloadOptions
                fallback: "Фото и аудио"
            }
            SettingsChoiceRow {
                editor: body.editor
                key: "download.wifi"
                iconName: "bolt"
                title: "Через Wi-Fi"
                options: body.downloadOptions
                fallback: "Все медиафайлы"
            }
            SettingsChoiceRow {
                editor: body.editor
                key: "download.roaming"
                iconName: "open-in-new"
                title: "В роуминге"
                options: body.downloadOptions
                fallback: "Выключена"
            }
        }
    }
}
