#pragma once

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace kestalunid {

// Push messaging facade. No push platform exists on the desktop: `activate` registers
// nothing and `deactivate` still unregisters a token should one ever have been registered.
// The taps come from the program's own desktop notifications (`tap`): `opened` tells them
// to whoever listens, and a tap that nobody hears waits as the pending open.
class PushNotifications : public QObject {
    Q_OBJECT
public:
    using RegisterOperation = std::function<QCoro::Task<void>(QString token, QString platform)>;
    using UnregisterOperation = std::function<QCoro::Task<void>(QString token)>;

    QCoro::Task<void> activate(RegisterOperation registerDevice);
    QCoro::Task<void> deactivate(UnregisterOperation unregisterDevice);
    std::optional<QMap<QString, QString>> takePendingOpen();
    const std::optional<QString> &registeredToken() const { return m_token; }
    // The user clicked a notification of the system that carried this data ({"chatId": …}).
    void tap(const QMap<QString, QString> &data);

Q_SIGNALS:
    void opened(const QMap<QString, QString> &data);

private:
    std::optional<QMap<QString, QString>> m_pendingOpen;
    std::optional<QString> m_token;
};

} // namespace kestalunid
