#include "system_notification_controller.h"

namespace kestalunid::messenger {

namespace {

const ChatModel *findChat(const AppState &state, const QString &chatId)
{
    for (const ChatModel &chat : state.chats())
        if (chat.id == chatId)
            return &chat;
    for (const ChatModel &chat : state.archivedChats())
        if (chat.id == chatId)
            return &chat;
    return nullptr;
}

// The notification switches of the settings come per kind of chat, under its section's title.
QString switchesOf(const ChatModel *chat)
{
    return chat && chat->type == QLatin1String("group") ? QStringLiteral("Группы") : QStringLiteral("Личные чаты");
}

const QString kNewMessage = QStringLiteral("Новое сообщение");

} // namespace

void bringWindowForward(QWindow *window)
{
    if (!window)
        return;
    if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    if (!window->isVisible())
        window->show();
    window->raise();
    window->requestActivate();
}

SystemNotificationController::SystemNotificationController(DesktopNotifier &notifier, QObject *parent)
    : QObject(parent)
    , m_notifier(notifier)
{
    connect(&m_notifier, &DesktopNotifier::activated, this, &SystemNotificationController::open);
    connect(&m_notifier, &DesktopNotifier::closed, this, [this](const QString &key) { m_shown.remove(key); });
}

SystemNotificationController::~SystemNotificationController() = default;

void SystemNotificationController::setAppState(AppState *state)
{
    if (state == m_state)
        return;
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    forgetShown();
    m_state = state;
    if (!state)
        return;
    m_connections << connect(state, &AppState::incomingMessages, this,
                             &SystemNotificationController::handleIncomingMessage);
    m_connections << connect(state, &AppState::changed, this, [this] {
        // Signed out: the previous user's messages leave the desktop too.
        if (m_state && !m_state->signedIn())
            forgetShown();
    });
}

void SystemNotificationController::setWindow(QWindow *window)
{
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    if (!window)
        return;
    // Back in front: the window shows what the notifications told, so they leave the desktop.
    connect(window, &QWindow::activeChanged, this, [this] {
        if (windowInFront())
            forgetShown();
    });
}

bool SystemNotificationController::windowInFront() const
{
    return m_window && m_window->isVisible() && m_window->isActive()
        && m_window->visibility() != QWindow::Minimized;
}

std::optional<DesktopNotification> SystemNotificationController::notificationFor(const ChatMessage &message) const
{
    if (!m_state)
        return std::nullopt;
    const ChatModel *chat = findChat(*m_state, message.chatId);
    const QString switches = switchesOf(chat);
    // "Notifications inside the application" speaks for the running program as a whole; each
    // kind of chat has its own switch besides.
    if (!m_state->flag(QStringLiteral("inAppNotifications")) || !m_state->flag(switches + QStringLiteral(".enabled")))
        return std::nullopt;
    const QString sender = message.sender.displayName;
    DesktopNotification shown;
    shown.key = message.chatId;
    shown.title = chat ? chat->title : sender;
    // Without previews nothing of the message leaves the window: not its text (opened from a
    // sealed one or not) and not the name of its file.
    QString text = kNewMessage;
    if (m_state->flag(switches + QStringLiteral(".preview"))) {
        if (!message.text.isEmpty())
            text = message.text;
        else if (message.attachment && !message.attachment->name.isEmpty())
            text = message.attachment->name;
    }
    // In a group the title names the chat; the sender goes before the text.
    shown.body = !sender.isEmpty() && sender != shown.title ? sender + QStringLiteral(": ") + text : text;
    if (m_pictures && message.sender.avatarUrl && !message.sender.avatarUrl->isEmpty())
        shown.picture = m_pictures(*message.sender.avatarUrl);
    return shown;
}

void SystemNotificationController::handleIncomingMessage(const ChatMessage &message)
{
    if (!m_state || message.chatId.isEmpty() || windowInFront())
        return;
    const std::optional<DesktopNotification> shown = notificationFor(message);
    if (!shown)
        return;
    m_shown.insert(shown->key);
    m_notifier.show(*shown);
}

void SystemNotificationController::open(const QString &chatId)
{
    m_shown.remove(chatId);
    bringWindowForward(m_window);
    if (!m_state || chatId.isEmpty())
        return;
    // The messenger opens it as it opens any tapped notification of the system.
    m_state->push().tap({{QStringLiteral("chatId"), chatId}});
}


void SystemNotificationController::forgetShown()
{
    const QSet<QString> shown = std::exchange(m_shown, {});
    for (const QString &key : shown)
        m_notifier.withdraw(key);
}

} // namespace kestalunid::messenger
