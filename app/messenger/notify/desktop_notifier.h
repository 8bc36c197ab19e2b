#pragma once

// The desktop's own notifications (the ones the system shows outside the window): one
// notification per key (a chat), a newer one of the same key taking the place of the shown one.

#include <QImage>
#include <QObject>
#include <QString>

namespace kestalunid::messenger {

struct DesktopNotification {
    // What the notification is about (a chat id): a newer one of the same key replaces it.
    QString key;
    QString title;
    QString body;
    // The sender's picture when it is at hand; null otherwise.
    QImage picture;
};

class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether notifications can reach the desktop at all (false: only the window shows them).
    virtual bool available() const = 0;
    virtual void show(const DesktopNotification &notification) = 0;
    // Takes the notification of that key off the desktop, if one shows.
    virtual void withdraw(const QString &key) = 0;

Q_SIGNALS:
    // The user clicked the notification of that key.
    void activated(const QString &key);
    // The notification of that key is gone (clicked, dismissed or expired).
    void closed(const QString &key);
    // The desktop turned out to have no notification service (said once).
    void unavailable(const QString &reason);
};

// Where the desktop has no notification service: shows nothing.
class NullDesktopNotifier : public DesktopNotifier {
    Q_OBJECT
public:
    using DesktopNotifier::DesktopNotifier;
    bool available() const override { return false; }
    void show(const DesktopNotification &) override {}
    void withdraw(const QString &) override {}
};

} // namespace kestalunid::messenger
