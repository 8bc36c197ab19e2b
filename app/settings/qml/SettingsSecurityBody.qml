import QtQuick
import Kestalunid

// The security topic: what protects the account and its data, and the way to the sessions.
Item {
    id: body
    property Item detail: null

    PageBody {
        // the page's opening words, laid out like an empty state inside the scrolling body
        Column {
            objectName: "securityHero"
            width: parent.width
            spacing: 10
            bottomPadding: 24
            topPadding: 12
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 72
                height: 72
                radius: 36
                color: Kilm.alpha(Kilm.theme.accent, 0.14)
                KilmIcon { anchors.centerIn: parent; name: "verified-user"; size: 36; color: Kilm.theme.accent }
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Защита Kestalunid"
                wrapMode: Text.WordWrap
                font: Kilm.kilmText(20, { weight: Font.DemiBold }).font
                color: Kilm.theme.onSurface
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                width: Math.min(parent.width, 420)
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                text: "Токены, локальная история и черновики хранятся в защищённом хранилище устройства. Приложение блокирует незашифрованные подключения к серверу."
                wrapMode: Text.WordWrap
                lineHeight: 1.4
                font: Kilm.kilmText(13).font
                color: Kilm.secondaryText
            }
        }
        SectionLabel { text: "Соединение и данные" }
        Panel {
            KilmListRow {
                iconName: "lock"
                title: "HTTPS и WSS обязательны"
                subtitle: "API, файлы и сигналинг звонков не отправляются по открытому HTTP."
                wrapSubtitle: true
            }
            KilmListRow {
                iconName: "phone"
                title: "Звонки шифруются WebRTC"
                subtitle: "Аудио и видео защищены DTLS-SRTP между участниками звонка."
                wrapSubtitle: true
            }
            KilmListRow {
                iconName: "storage"
                title: "Защищённый локальный кэш"
                subtitle: "История и черновики не сохраняются в обычных настройках приложения."
                wrapSubtitle: true
            }
            KilmListRow {
                iconName: "shield"
                title: "Kilm-соединения"
                subtitle: "Текст личных и групповых чатов без ботов шифруется на устройствах. Ботам доступен текст команд, иначе они не смогут отвечать."
                wrapSubtitle: true
            }
        }
        SettingsNote {
            text: "Используются X25519 и AES-256-GCM. Проверка отпечатков устройств и смена ключей для прямой секретности ещё разрабатываются; протокол пока не проходил независимый аудит."
        }
        Panel {
            KilmListRow {
                objectName: "checkSessionsLink"
                iconName: "devices"
                title: "Проверить активные сессии"
                chevron: true
                tapAction: function () { body.detail.openKind("devices") }
            }
        }
    }
}
