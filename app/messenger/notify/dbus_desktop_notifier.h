#pragma once

// Notifications through the desktop's notification service on the session bus
// (org.freedesktop.Notifications): one per key, a newer one of the same key sent with the
// shown one's id so that it takes its place; a click on its body ("default" action) is told
// as `activated`. Calls never block: a missing service is found out from the failed answer.

#include "desktop_notifier.h"

#include <QDBusConnection>
#include <QHash>
#include <QSet>
#include <QStringList>

namespace kestalunid::messenger {

class DbusDesktopNotifier : public DesktopNotifier {
    Q_OBJECT
public:
    explicit DbusDesktopNotifier(const QDBusConnection &bus, QObject *parent = nullptr);
    ~DbusDesktopNotifier() override;

    // False once the bus or the service was found missing (it is still tried for each one).
    bool available() const override;
    void show(const DesktopNotification &notification) override;
    void withdraw(const QString &key) override;

    // The id the service gave the shown notification of that key (0: none shows).
    uint shownId(const QString &key) const { return m_ids.value(key); }

private Q_SLOTS:
    void handleActionInvoked(uint id, const QString &action);
    void handleClosed(uint id, uint reason);
    void handleActivationToken(uint id, const QString &token);

private:
    void send(const DesktopNotification &notification);
    void reportUnavailable(const QString &reason);

    QDBusConnection m_bus;
    bool m_reported = false;
    // Whether the service draws simple markup in bodies (then the text is escaped).
    bool m_bodyMarkup = false;
    QHash<QString, uint> m_ids;
    QHash<uint, QString> m_keys;
    // Keys whose notification is on its way: a newer one waits for its id.
    QSet<QString> m_sending;
    QHash<QString, DesktopNotification> m_waiting;
    QSet<QString> m_withdrawn;
};

} // namespace kestalunid::messenger
