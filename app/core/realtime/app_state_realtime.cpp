// AppState: the realtime channel (connect, back-off, events, typing marks).

#include "../app_state.h"
#include "base/async/detached.h"
#include "base/async/shared_operation.h"
#include "base/async/wake.h"
#include "../timeline/timeline_lookup.h"
#include "realtime_connection.h"

#include <QCoroSignal>
#include <QTimer>
#include <QUrl>

namespace kestalunid {

namespace {

constexpr int kLongestBackoffStep = 5; // 2^5 = 32 units

QUrl realtimeUrl(const QString &apiBase)
{
    const QUrl base(apiBase);
    AppState::_requireSecureTransport(base);
    QUrl url = base;
    url.setScheme(QStringLiteral("wss"));
    QString path = base.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/realtime"));
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

QString typingTimerKey(const QString &chatId, const QString &userId)
{
    return chatId + QLatin1Char(':') + userId;
}

} // namespace

QCoro::Task<void> AppState::_connectRealtime()
{
    if (!m_accessToken || m_socket)
        co_return;
    if (m_reconnectTimer)
        m_reconnectTimer->stop();
    if (m_realtimeRenewalDue) {
        // The server refused the last socket before "ready": an idle client's access token
        // expires without any request noticing, so renew it once before trying again.
        m_realtimeRenewalDue = false;
        try {
            co_await renewTokensShared();
        } catch (...) {
            // Refused or unreachable: this attempt goes on with the token held, and its end
            // asks for another renewal before the next one.
        }
        if (!m_accessToken || m_socket)
            co_return;
    }

    QUrl url;
    try {
        url = realtimeUrl(m_config.apiBaseUrl);
    } catch (...) {
        _onRealtimeDisconnected();
        co_return;
    }
    auto *connection = new RealtimeConnection(m_config.realtime.connectLimit, this);
    m_socket = connection;
    connect(connection, &RealtimeConnection::textFrame, this, &AppState::_onRealtimeData);
    connect(connection, &RealtimeConnection::ended, this, [this, connection] {
        if (m_socket != connection)
            return;
        if (connection->wasOpened() && !m_realtimeReady)
            m_realtimeRenewalDue = true;
        _onRealtimeDisconnected();
    });
    connect(connection, &RealtimeConnection::opened, this, [this, connection] {
        if (m_socket != connection || !m_accessToken)
            return;
        Json authenticate = Json::object();
        authenticate["type"] = "authenticate";
        authenticate["token"] = toStd(*m_accessToken);
        connection->sendText(QString::fromUtf8(dumpJson(authenticate)));
    });
    // The attempt has ended once the socket is open or has failed, or once the connection is
    // closed or deleted (with this state too). The wait must not hang on the connection itself:
    // a failed attempt deletes it right after saying so. Nor may it go through the event loop:
    // when this state is destroyed no later turn may come, and a frame left waiting is never
    // freed. The wake-up resumes this coroutine inside the connection's own call.
    Wake attemptOver;
    // No context object: the disconnect of a failed connection from this state leaves this.
    QObject::connect(connection, &RealtimeConnection::attemptOver, [attemptOver] { attemptOver.fire(); });
    connection->open(url);
    if (connection->isOpen() || connection->hasEnded())
        attemptOver.fire();
    co_await attemptOver;
    // Nothing here touches this state after the wait, which may have ended in its destructor:
    // a caller that goes on after awaiting this checks its own lifetime first.
}

void AppState::_onRealtimeDisconnected()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    m_realtimeReady = false;
    notify();
    if (!m_accessToken)
        return;
    scheduleRealtimeReconnect();
}

void AppState::scheduleRealtimeReconnect()
{
    const auto delay = m_config.realtime.backoffUnit * (1 << std::min(m_reconnectAttempt, kLongestBackoffStep));
    ++m_reconnectAttempt;
    if (!m_reconnectTimer) {
        m_reconnectTimer = new QTimer(this);
        m_reconnectTimer->setSingleShot(true);
        connect(m_reconnectTimer, &QTimer::timeout, this, [this] { startDetached(_connectRealtime()); });
    }
    m_reconnectTimer->stop();
    m_reconnectTimer->start(delay);
    Q_EMIT realtimeReconnectScheduled(static_cast<qint64>(delay.count()));
}

QCoro::Task<void> AppState::_disconnectRealtime()
{
    if (m_reconnectTimer)
        m_reconnectTimer->stop();
    if (RealtimeConnection *connection = m_socket) {
        // Unsubscribed first, so the socket's end schedules no reconnect.
        connection->disconnect(this);
        m_socket = nullptr;
        const QPointer<RealtimeConnection> guarded(connection);
        const LifetimeToken owner = m_lifetime.token();
        co_await connection->close();
        co_await owner.checkpoint();
        if (guarded)
            guarded->deleteLater();
    }
    m_realtimeReady = false;
}

bool AppState::_sendRealtimeFrame(const Json &frame)
{
    if (!m_realtimeReady || !m_socket)
        return false;
    return m_socket->sendText(QString::fromUtf8(dumpJson(frame)));
}

void AppState::sendTyping(const QString &chatId, bool active)
{
    Json frame = Json::object();
    frame["type"] = "typing";
    frame["chatId"] = toStd(chatId);
    frame["active"] = active;
    _sendRealtimeFrame(frame);
}

void AppState::_onRealtimeData(const QString &frame)
{
    const auto decoded = parseJson(frame.toUtf8());
    if (!decoded || !decoded->is_object())
        return;
    try {
        const QString type = json::requireText(*decoded, "type");
        handleRealtimeEvent(type, *decoded);
    } catch (...) {
        // A malformed event is dropped; the channel stays open.
    }
}

void AppState::handleRealtimeEvent(const QString &type, const Json &event)
{
    if (type == u"ready") {
        m_realtimeReady = true;
        m_reconnectAttempt = 0;
        if (m_socket)
            m_socket->settle();
        sendHeldCallSignals();
        notify();
        if (!m_resync) {
            const auto resync = SharedOperation::start(_resyncAfterRealtimeReady());
            m_resync = resync;
            // The end of the run is heard through the event loop: this state may be gone by then.
            [](AppState *self, std::shared_ptr<SharedOperation> running, LifetimeToken owner) -> QCoro::Task<void> {
                try {
                    co_await running->wait();
                } catch (...) {
                }
                co_await owner.checkpoint();
                if (self->m_resync == running)
                    self->m_resync.reset();
            }(this, resync, m_lifetime.token());
        }
    } else if (type == u"message.created") {
        if (const Json *message = json::objectOrNull(event, "message"))
            startDetached(_receiveRealtimeMessage(*message));
    } else if (type == u"bot.callback_answer") {
        Q_EMIT botAnswers(event);
    } else if (type == u"message.edited") {
        startDetached(_receiveRealtimeEdit(event));
    } else if (type == u"message.deleted") {
        const QString chatId = json::requireText(event, "chatId");
        const QString messageId = json::requireText(event, "messageId");
        removeMessageById(chatId, messageId);
        notify();
        _startCacheSave();
    } else if (type == u"message.reactions") {
        applyReactionsEvent(event);
    } else if (type == u"message.pinned") {
        const QString chatId = json::requireText(event, "chatId");
        const QString messageId = json::requireText(event, "messageId");
        const bool pinned = json::trueOnly(event, "pinned");
        _replaceMessage(chatId, messageId, [pinned](const ChatMessage &message) {
            ChatMessage::Changes changes;
            if (pinned)
                changes.pinnedAt = Timestamp::now();
            else
                changes.clearPinned = true;
            return message.copyWith(changes);
        });
    } else if (type == u"chat.changed") {
        _reloadChatsSoon();
    } else if (type == u"chat.read") {
        applyReadEvent(event);
    } else if (type == u"chat.removed") {
        const QString chatId = json::requireText(event, "chatId");
        m_chats.removeIf([&](const ChatModel &chat) { return chat.id == chatId; });
        notify();
    } else if (type == u"presence") {
        const QString userId = json::requireText(event, "userId");
        _applyPresence(userId, json::trueOnly(event, "online"), json::optionalTime(event, "lastSeenAt"));
    } else if (type == u"typing") {
        const QString chatId = json::requireText(event, "chatId");
        const QString userId = json::requireText(event, "userId");
        _applyTyping(chatId, userId, json::trueOnly(event, "active"));
    } else if (type == u"relationship.changed") {
        for (auto &load : _contactAndCallLoads(true, false))
            startDetached(std::move(load));
    } else if (type == u"profile.changed") {
        _reloadChatsSoon();
        for (auto &load : _contactAndCallLoads(true, false))
            startDetached(std::move(load));
    } else if (type == u"call.changed") {
        for (auto &load : _contactAndCallLoads(false, true))
            startDetached(std::move(load));
    } else if (type.startsWith(u"call.")) {
        if (m_realtimeCallHandler)
            m_realtimeCallHandler(type, event);
    }
}

void AppState::applyReactionsEvent(const Json &event)
{
    const QString chatId = json::requireText(event, "chatId");
    const QString messageId = json::requireText(event, "messageId");
    const auto changedBy = json::optionalText(event, "changedBy");
    const auto emoji = json::optionalText(event, "emoji");
    const bool active = json::trueOnly(event, "active");
    QList<MessageReaction> reactions;
    if (const auto list = event.find("reactions"); list != event.end() && !list->is_null())
        reactions = readRecordList<MessageReaction>(*list, "реакция");

    QSet<QString> mineBefore;
    if (const auto timeline = m_messages.constFind(chatId); timeline != m_messages.cend()) {
        const qsizetype index = lookupFor(chatId).findById(*timeline, messageId);
        if (index >= 0)
            for (const MessageReaction &reaction : timeline->at(index).reactions)
                if (reaction.mine)
                    mineBefore.insert(reaction.emoji);
    }
    const bool changedByMe = changedBy && *changedBy == currentUserId();
    for (MessageReaction &reaction : reactions) {
        reaction.mine = (changedByMe && emoji && reaction.emoji == *emoji) ? active : mineBefore.contains(reaction.emoji);
    }
    _replaceMessage(chatId, messageId, [&](const ChatMessage &message) {
        ChatMessage::Changes changes;
        changes.reactions = reactions;
        return message.copyWith(changes);
    });
}

void AppState::removeMessageById(const QString &chatId, const QString &messageId)
{
    const auto timeline = m_messages.find(chatId);
    if (timeline == m_messages.end())
        return;
    TimelineLookup &lookup = lookupFor(chatId);
    const qsizetype index = lookup.findById(*timeline, messageId);
    if (index < 0)
        return;
    if (lookup.repeatedIds.contains(messageId)) {
        // Several messages carry the id: every one goes, and the index is rebuilt on next use.
        timeline->removeIf([&](const ChatMessage &message) { return message.id == messageId; });
        return;
    }
    lookup.forget(timeline->at(index));
    timeline->removeAt(index);
    lookup.remember(*timeline);
}

void AppState::applyReadEvent(const Json &event)
{
    const QString chatId = json::requireText(event, "chatId");
    const QString readerId = json::requireText(event, "userId");
    const Timestamp readAt = json::requireTime(event, "readAt");
    const auto timeline = m_messages.find(chatId);
    if (timeline == m_messages.end())
        return;
    const QString me = currentUserId();
    TimelineLookup &lookup = lookupFor(chatId);
    lookup.sync(*timeline);
    // Walks back from the newest message read, only as far as the reader's earlier marks
    // have not reached.
    const auto earlier = lookup.readUpTo.constFind(readerId);
    const std::optional<Timestamp> markedUpTo = earlier != lookup.readUpTo.cend() ? std::optional(*earlier) : std::nullopt;
    for (qsizetype i = timeline::insertionPoint(*timeline, readAt) - 1; i >= 0; --i) {
        const ChatMessage &message = timeline->at(i);
        if (markedUpTo && message.createdAt <= *markedUpTo)
            break;
        if (message.senderId != me || message.readBy.contains(readerId))
            continue;
        ChatMessage::Changes changes;
        changes.readBy = message.readBy + QStringList{readerId};
        // Same ids and times: the lookup stays valid.
        timeline->replace(i, message.copyWith(changes));
    }
    lookup.remember(*timeline);
    if (!markedUpTo || *markedUpTo < readAt)
        lookup.readUpTo.insert(readerId, readAt);
    _startCacheSave();
    notify();
}

QCoro::Task<void> AppState::_resyncAfterRealtimeReady()
{
    try {
        std::vector<QCoro::Task<void>> loads;
        loads.push_back(loadChats());
        for (auto &load : _contactAndCallLoads(true, true))
            loads.push_back(std::move(load));
        std::exception_ptr failure;
        for (auto &load : loads) {
            try {
                co_await std::move(load);
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        if (failure)
            std::rethrow_exception(failure);
    } catch (...) {
        m_lastError = errorText(std::current_exception());
        notify();
        co_return;
    }
    const QStringList chatIds = m_messages.keys();
    std::optional<QString> lastFailure;
    // One save for the whole run: saving after each chat wrote the whole offline copy once
    // per chat (200 chats kept a core busy for seconds after every reconnect).
    m_cacheSavesHeld = true;
    for (const QString &chatId : chatIds) {
        try {
            co_await loadMessages(chatId);
        } catch (...) {
            lastFailure = errorText(std::current_exception());
        }
    }
    m_cacheSavesHeld = false;
    if (std::exchange(m_cacheSaveHeldBack, false)) {
        try {
            co_await _saveMessengerCache();
        } catch (...) {
            lastFailure = errorText(std::current_exception());
        }
    }
    m_lastError = lastFailure;
    notify();
}

void AppState::_applyPresence(const QString &userId, bool online, std::optional<Timestamp> lastSeenAt)
{
    PublicUser::Changes changes;
    changes.online = online;
    changes.lastSeenAt = lastSeenAt;
    for (ChatModel &chat : m_chats) {
        if (chat.peer && chat.peer->id == userId) {
            ChatModel::Changes chatChanges;
            chatChanges.peer = chat.peer->copyWith(changes);
            chat = chat.copyWith(chatChanges);
        }
    }
    for (PublicUser &contact : m_contacts)
        if (contact.id == userId)
            contact = contact.copyWith(changes);
    notify();
}

void AppState::_applyTyping(const QString &chatId, const QString &userId, bool active)
{
    QSet<QString> &typing = m_typingUsers[chatId];
    const QString key = typingTimerKey(chatId, userId);
    if (QTimer *timer = m_typingTimers.take(key)) {
        timer->stop();
        timer->deleteLater();
    }
    if (active) {
        typing.insert(userId);
        auto *timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, chatId, userId, key, timer] {
            if (m_typingTimers.value(key) == timer)
                m_typingTimers.remove(key);
            timer->deleteLater();
            m_typingUsers[chatId].remove(userId);
            notify();
        });
        m_typingTimers.insert(key, timer);
        timer->start(m_config.realtime.typingExpiry);
    } else {
        typing.remove(userId);
    }
    notify();
}

} // namespace kestalunid
