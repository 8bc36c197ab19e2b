#include "messenger_shell.h"

#include "base/async/detached.h"
#include "core/app_state.h"

#include <algorithm>

namespace kestalunid::messenger {

namespace {

QVariantMap chatSummary(const ChatModel &chat)
{
    QVariantMap map;
    map.insert(QStringLiteral("id"), chat.id);
    map.insert(QStringLiteral("type"), chat.type);
    map.insert(QStringLiteral("title"), chat.title);
    map.insert(QStringLiteral("avatarUrl"), chat.avatarUrl.value_or(QString()));
    map.insert(QStringLiteral("description"), chat.description);
    map.insert(QStringLiteral("role"), chat.role);
    map.insert(QStringLiteral("memberCount"), chat.memberCount);
    map.insert(QStringLiteral("unreadCount"), chat.unreadCount);
    map.insert(QStringLiteral("pinned"), chat.pinnedAt.has_value());
    if (chat.peer) {
        map.insert(QStringLiteral("peerId"), chat.peer->id);
        map.insert(QStringLiteral("peerOnline"), chat.peer->online);
        map.insert(QStringLiteral("peerIsBot"), chat.peer->isBot);
    }
    return map;
}

const ChatModel *findActiveChat(const AppState &state, const QString &chatId)
{
    for (const ChatModel &chat : state.chats())
        if (chat.id == chatId)
            return &chat;
    return nullptr;
}

} // namespace

int unreadChatCount(const QList<ChatModel> &chats)
{
    return int(std::count_if(chats.cbegin(), chats.cend(), [](const ChatModel &chat) { return chat.unreadCount > 0; }));
}

MessengerShell::MessengerShell(QObject *parent)
    : QObject(parent)
{
    m_notificationTimer.setSingleShot(true);
    m_closingTimer.setSingleShot(true);
    connect(&m_notificationTimer, &QTimer::timeout, this, [this] {
        // The timer was started for the message shown now; a newer one restarted it.
        clearNotification();
    });
    connect(&m_closingTimer, &QTimer::timeout, this, [this] { setSelection(QString(), false); });
}

MessengerShell::~MessengerShell() = default;

QObject *MessengerShell::appStateObject() const
{
    return m_state.data();
}

void MessengerShell::setAppStateObject(QObject *state)
{
    setAppState(qobject_cast<AppState *>(state));
}

void MessengerShell::setAppState(AppState *state)
{
    if (state == m_state)
        return;
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_state = state;
    if (state) {
        m_connections << connect(state, &AppState::changed, this, &MessengerShell::refresh);
        m_connections << connect(state, &AppState::incomingMessages, this, &MessengerShell::handleIncomingMessage);
        m_connections << connect(&state->push(), &PushNotifications::opened, this,
                                 [this](const QMap<QString, QString> &data) {
                                     QVariantMap map;
                                     for (auto it = data.cbegin(); it != data.cend(); ++it)
                                         map.insert(it.key(), it.value());
                                     handlePushOpen(map);
                                 });
    }
    refresh();
    Q_EMIT appStateChanged();
}

void MessengerShell::setSectionIndex(int index)
{
    if (index == m_section)
        return;
    m_section = index;
    Q_EMIT sectionIndexChanged();
}

void MessengerShell::setChatQuery(const QString &query)
{
    if (query == m_chatQuery)
        return;
    m_chatQuery = query;
    Q_EMIT chatQueryChanged();
}

void MessengerShell::setMotionAllowed(bool allowed)
{
    if (allowed == m_motionAllowed)
        return;
    m_motionAllowed = allowed;
    Q_EMIT motionAllowedChanged();
}

void MessengerShell::refresh()
{
    QVariantMap selected;
    int unread = 0;
    if (m_state) {
        if (!m_selectedId.isEmpty())
            if (const ChatModel *chat = findActiveChat(*m_state, m_selectedId))
                selected = chatSummary(*chat);
        unread = messenger::unreadChatCount(m_state->chats());
    }
    if (selected != m_selectedChat) {
        m_selectedChat = selected;
        Q_EMIT selectedChatChanged();
    }
    if (unread != m_unreadChats) {
        m_unreadChats = unread;
        Q_EMIT unreadChatCountChanged();
    }
}

void MessengerShell::setSelection(const QString &chatId, bool closing)
{
    if (chatId == m_selectedId && closing == m_closing)
        return;
    m_selectedId = chatId;
    m_closing = closing;
    Q_EMIT selectionChanged();
    refresh();
}

void MessengerShell::select(const QString &chatId)
{
    m_closingTimer.stop();
    setSelection(chatId, false);
}

void MessengerShell::closeSelectedChat()
{
    if (m_closing || m_selectedId.isEmpty())
        return;
    if (!m_motionAllowed) {
        setSelection(QString(), false);
        return;
    }
    setSelection(m_selectedId, true);
    m_closingTimer.start(m_closingMs);
}

void MessengerShell::clearNotification()
{
    m_notificationTimer.stop();
    if (m_notification.isEmpty())
        return;
    m_notification.clear();
    Q_EMIT notificationChanged();
}

void MessengerShell::dismissNotification()
{
    clearNotification();
}

void MessengerShell::openNotification()
{
    const QString chatId = m_notification.value(QStringLiteral("chatId")).toString();
    clearNotification();
    if (chatId.isEmpty())
        return;
    setSectionIndex(0);
    // A tap keeps a closing under way: its end clears the selection as it always does.
    m_selectedId = chatId;
    Q_EMIT selectionChanged();
    refresh();
}

void MessengerShell::handleIncomingMessage(const ChatMessage &message)
{
    if (!m_state)
        return;
    if (message.chatId == m_selectedId) {
        startDetached(m_state->markRead(message.chatId, message.id));
        return;
    }
    if (!m_state->flag(QStringLiteral("inAppNotifications")))
        return;
    QString title = message.sender.displayName;
    if (const ChatModel *chat = findActiveChat(*m_state, message.chatId))
        title = chat->title;
    QString body = message.text;
    if (body.isEmpty() && message.attachment)
        body = message.attachment->name;
    if (body.isEmpty())
        body = QStringLiteral("Новое сообщение");
    QVariantMap shown;
    shown.insert(QStringLiteral("messageId"), message.id);
    shown.insert(QStringLiteral("chatId"), message.chatId);
    shown.insert(QStringLiteral("title"), title);
    shown.insert(QStringLiteral("body"), body);
    shown.insert(QStringLiteral("timeLabel"), QStringLiteral("сейчас"));
    shown.insert(QStringLiteral("avatarUrl"), message.sender.avatarUrl.value_or(QString()));
    shown.insert(QStringLiteral("avatarName"), message.sender.displayName);
    m_notification = shown;
    Q_EMIT notificationChanged();
    m_notificationTimer.start(m_notificationMs);
}

void MessengerShell::handlePushOpen(const QVariantMap &data)
{
    const QString chatId = data.value(QStringLiteral("chatId")).toString();
    if (!m_state || chatId.isEmpty())
        return;
    if (findActiveChat(*m_state, chatId)) {
        openPushedChat(chatId);
        return;
    }
    // Unknown yet: reload the chats once, then open it if it has come.
    [](QCoro::Task<void> load, QPointer<MessengerShell> shell, QPointer<AppState> client,
       QString wanted) -> QCoro::Task<void> {
        try {
            co_await std::move(load);
        } catch (...) {
            // a failed reload leaves its error to the client state
        }
        if (!shell || !client || !findActiveChat(*client, wanted))
            co_return;
        shell->openPushedChat(wanted);
    }(m_state->loadChats(), QPointer<MessengerShell>(this), m_state, chatId);
}

void MessengerShell::openPushedChat(const QString &chatId)
{
    setSectionIndex(0);
    m_closingTimer.stop();
    clearNotification();
    setSelection(chatId, false);
}

void MessengerShell::firstFrameDrawn()
{
    if (m_pendingOpenTaken || !m_state)
        return;
    m_pendingOpenTaken = true;
    if (const auto pending = m_state->push().takePendingOpen()) {
        QVariantMap map;
        for (auto it = pending->cbegin(); it != pending->cend(); ++it)
            map.insert(it.key(), it.value());
        handlePushOpen(map);
    }
}

void MessengerShell::setWindowActive(bool active)
{
    if (!active) {
        if (m_wasActive && !m_inactiveSince.isValid())
            m_inactiveSince.start();
        return;
    }
    const bool returning = m_inactiveSince.isValid() && m_inactiveSince.elapsed() >= m_resumeAfterMs;
    m_inactiveSince.invalidate();
    m_wasActive = true;
    if (returning)
        resume();
}

void MessengerShell::resume()
{
    if (!m_state)
        return;
    // One resume at a time; one that has not ended after a minute no longer holds the next.
    if (m_resumeStarted.isValid() && m_resumeStarted.elapsed() < 60000)
        return;
    m_resumeStarted.start();
    [](QCoro::Task<void> running, QPointer<MessengerShell> shell) -> QCoro::Task<void> {
        try {
            co_await std::move(running);
        } catch (...) {
        }
        if (shell)
            shell->m_resumeStarted.invalidate();
    }(m_state->resumeMessenger(), QPointer<MessengerShell>(this));
}

} // namespace kestalunid::messenger
