#pragma once

// The program's presence on the desktop outside its window: the notifications of arriving
// messages while the window is in the background, the tray icon with the unread count, and
// closing into the tray when the user chose it ("closeToTray", off by default: closing
// quits). Whatever the desktop lacks (a notification service, a tray) is said once in the
// log; the window's own notification stays either way.

#include "desktop_notifier.h"
#include "system_notification_controller.h"

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <memory>

namespace kestalunid::messenger {

class CloseToTray;
class TrayIcon;

class DesktopPresence : public QObject {
    Q_OBJECT
public:
    // The notifier defaults to the desktop's own (the session bus; on Windows the tray's).
    explicit DesktopPresence(AppState &state, std::unique_ptr<DesktopNotifier> notifier = nullptr,
                             QObject *parent = nullptr);
    ~DesktopPresence() override;

    void setPictureLookup(SystemNotificationController::PictureLookup lookup);
    // The program's window (once it has drawn): watched for being in front, brought forward
    // by clicks, kept in the tray when closed if so chosen.
    void attachWindow(QWindow *window);

    SystemNotificationController &controller() { return *m_controller; }
    bool hasTray() const { return m_tray != nullptr; }
    // Whether closing the window now leaves the program running in the tray.
    bool closesToTray() const;

private:
    void refreshTray();

    AppState &m_state;
    std::unique_ptr<TrayIcon> m_tray;
    std::unique_ptr<DesktopNotifier> m_notifier;
    std::unique_ptr<SystemNotificationController> m_controller;
    std::unique_ptr<CloseToTray> m_closeToTray;
    QPointer<QWindow> m_window;
    bool m_saidNoNotifications = false;
};

} // namespace kestalunid::messenger
