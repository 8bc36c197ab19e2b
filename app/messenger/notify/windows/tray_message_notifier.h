#pragma once

// Windows: notifications as balloon messages of the program's tray icon (the system shows
// them as toasts). Windows keeps one message of a program at a time, so a newer one always
// takes the place of the shown one; a click on it activates the last key shown.

#include "../desktop_notifier.h"

#include <QPointer>

class QSystemTrayIcon;

namespace kestalunid::messenger {

class TrayMessageNotifier : public DesktopNotifier {
    Q_OBJECT
public:
    explicit TrayMessageNotifier(QSystemTrayIcon *tray, QObject *parent = nullptr);

    bool available() const override;
    void show(const DesktopNotification &notification) override;
    void withdraw(const QString &key) override;

private:
    QPointer<QSystemTrayIcon> m_tray;
    QString m_shownKey;
};

} // namespace kestalunid::messenger
