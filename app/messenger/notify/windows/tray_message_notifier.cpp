#include "tray_message_notifier.h"

#include <QPixmap>
#include <QSystemTrayIcon>

namespace kestalunid::messenger {

TrayMessageNotifier::TrayMessageNotifier(QSystemTrayIcon *tray, QObject *parent)
    : DesktopNotifier(parent)
    , m_tray(tray)
{
    if (!m_tray)
        return;
    connect(m_tray, &QSystemTrayIcon::messageClicked, this, [this] {
        const QString key = std::exchange(m_shownKey, QString());
        if (!key.isEmpty())
            Q_EMIT activated(key);
    });
}

bool TrayMessageNotifier::available() const
{
    return m_tray && QSystemTrayIcon::supportsMessages();
}

void TrayMessageNotifier::show(const DesktopNotification &notification)
{
    if (!available()) {
        Q_EMIT unavailable(QStringLiteral("область уведомлений не показывает сообщений"));
        return;
    }
    if (!m_shownKey.isEmpty() && m_shownKey != notification.key)
        Q_EMIT closed(m_shownKey);
    m_shownKey = notification.key;
    const QIcon picture = notification.picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(notification.picture));
    m_tray->showMessage(notification.title, notification.body, picture, 8000);
}

void TrayMessageNotifier::withdraw(const QString &key)
{
    // A balloon cannot be taken back; its click then opens nothing.
    if (key == m_shownKey)
        m_shownKey.clear();
}

} // namespace kestalunid::messenger
