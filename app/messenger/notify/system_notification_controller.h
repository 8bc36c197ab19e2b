#pragma once

// Decides when an arriving message reaches the user through the desktop's notifications and
// what they carry: only while the program's window is not in front (inactive, minimised or
// hidden), as the user's notification switches allow; a click brings the window to the front
// and opens the chat through the client's notification taps (`PushNotifications::opened`).

#include "desktop_notifier.h"

#include "core/app_state.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWindow>
#include <functional>
#include <optional>

namespace kestalunid::messenger {

// Shows the window if hidden, restores it if minimised, raises it and asks for the focus.
void bringWindowForward(QWindow *window);

class SystemNotificationController : public QObject {
    Q_OBJECT
public:
    // The picture of a URL when it has already been loaded (null otherwise); never waits.
    using PictureLookup = std::function<QImage(const QString &url)>;

    explicit SystemNotificationController(DesktopNotifier &notifier, QObject *parent = nullptr);
    ~SystemNotificationController() override;

    void setAppState(AppState *state);
    // The window brought forward by a click; while it is in front nothing is sent, and when
    // it comes to the front the shown notifications are taken back.
    void setWindow(QWindow *window);
    void setPictureLookup(PictureLookup lookup) { m_pictures = std::move(lookup); }

    // Active, shown and not minimised. Without a window the program is in the background.
    bool windowInFront() const;

    // What the desktop would be shown for this message under the current switches, the
    // window aside; none when the switches keep it quiet.
    std::optional<DesktopNotification> notificationFor(const ChatMessage &message) const;

    void handleIncomingMessage(const ChatMessage &message);

private:
    void open(const QString &chatId);
    void forgetShown();

    DesktopNotifier &m_notifier;
    QPointer<AppState> m_state;
    QList<QMetaObject::Connection> m_connections;
    QPointer<QWindow> m_window;
    PictureLookup m_pictures;
    // Chats whose notification the desktop shows (taken back at sign-out and when the window
    // comes to the front).
    QSet<QString> m_shown;
};

} // namespace kestalunid::messenger
