#include "push_notifications.h"

#include <QMetaMethod>

namespace kestalunid {

QCoro::Task<void> PushNotifications::activate(RegisterOperation)
{
    co_return; // no push platform on this system: nothing to register
}

QCoro::Task<void> PushNotifications::deactivate(UnregisterOperation unregisterDevice)
{
    m_pendingOpen.reset();
    const std::optional<QString> token = std::exchange(m_token, std::nullopt);
    if (!token)
        co_return;
    try {
        co_await unregisterDevice(*token);
    } catch (...) {
        // the server forgets stale devices by itself
    }
}

std::optional<QMap<QString, QString>> PushNotifications::takePendingOpen()
{
    return std::exchange(m_pendingOpen, std::nullopt);
}

void PushNotifications::tap(const QMap<QString, QString> &data)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&PushNotifications::opened))) {
        Q_EMIT opened(data);
        return;
    }
    // Nobody shows chats yet (the messenger is still starting): it takes this after its first frame.
    m_pendingOpen = data;
}

} // namespace kestalunid
