#include "desktop_presence.h"

#include "close_to_tray.h"
#include "dbus_desktop_notifier.h"
#include "messenger/shell/messenger_shell.h"
#include "tray_icon.h"

#ifdef Q_OS_WIN
#include "windows/tray_message_notifier.h"
#endif

#include <QCoreApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace kestalunid::messenger {

namespace {

void say(const QString &line)
{
    qInfo().noquote() << QStringLiteral("kestalunid: ") + line;
}

} // namespace

DesktopPresence::DesktopPresence(AppState &state, std::unique_ptr<DesktopNotifier> notifier, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_notifier(std::move(notifier))
{
    if (const QString reason = trayUnavailableReason(); reason.isEmpty()) {
        m_tray = std::make_unique<TrayIcon>(QGuiApplication::windowIcon());
        connect(m_tray.get(), &TrayIcon::openRequested, this, [this] { bringWindowForward(m_window); });
        connect(m_tray.get(), &TrayIcon::quitRequested, this, [] { QCoreApplication::quit(); });
        connect(&m_state, &AppState::changed, this, &DesktopPresence::refreshTray);
        refreshTray();
    } else {
        say(QStringLiteral("значка в области уведомлений нет (%1): закрытие окна завершает программу").arg(reason));
    }
    if (!m_notifier) {
#ifdef Q_OS_WIN
        m_notifier = std::make_unique<TrayMessageNotifier>(m_tray ? &m_tray->systemTrayIcon() : nullptr);
#else
        m_notifier = std::make_unique<DbusDesktopNotifier>(QDBusConnection::sessionBus());
#endif
    }
    connect(m_notifier.get(), &DesktopNotifier::unavailable, this, [this](const QString &reason) {
        if (std::exchange(m_saidNoNotifications, true))
            return;
        say(QStringLiteral("системные уведомления недоступны (%1): новые сообщения показываются только в окне")
                .arg(reason));
    });
    m_controller = std::make_unique<SystemNotificationController>(*m_notifier);
    m_controller->setAppState(&m_state);
}

DesktopPresence::~DesktopPresence() = default;

void DesktopPresence::setPictureLookup(SystemNotificationController::PictureLookup lookup)
{
    m_controller->setPictureLookup(std::move(lookup));
}

void DesktopPresence::attachWindow(QWindow *window)
{
    if (window == m_window)
        return;
    m_window = window;
    m_controller->setWindow(window);
    m_closeToTray = std::make_unique<CloseToTray>(window, [this] { return closesToTray(); });
}

bool DesktopPresence::closesToTray() const
{
    // A stored true only: without a choice closing quits, as it always has.
    return m_tray && m_tray->systemTrayIcon().isVisible()
        && m_state.appearanceValue(QStringLiteral("closeToTray")).toBool();
}

void DesktopPresence::refreshTray()
{
    if (m_tray)
        m_tray->setUnreadChats(m_state.signedIn() ? unreadChatCount(m_state.chats()) : 0);
}

} // namespace kestalunid::messenger
