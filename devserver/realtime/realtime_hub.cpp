/*
 * Keeps two indexes over the live WebSockets: m_sockets maps an accepted socket to its optional
 * session, m_byUser maps a user to the sockets that have authenticated. A socket enters the first
 * in accept() and the second once an "authenticate" frame yields a session; from then on its
 * typing and call frames are passed on and events for its user reach it. Presence follows from the
 * second index: a user's first socket announces them online, the loss of the last one stores the
 * last-seen time and announces them offline.
 */
#include "realtime_hub.h"

#include "auth/token_service.h"

#include <QTimer>
#include <QWebSocket>

namespace kestalunid::devserver {

namespace {
// A socket that has not authenticated by then is closed.
constexpr int kAuthenticateWithinMs = 15000;
constexpr int kMaxFrameBytes = 256 * 1024;
} // namespace

Json eventOf(const char *type)
{
    Json event = Json::object();
    event["type"] = type;
    return event;
}

RealtimeHub::RealtimeHub(Services &services, QObject *parent) : QObject(parent), m_services(services)
{
}

RealtimeHub::~RealtimeHub()
{
    const auto sockets = m_sockets.keys();
    m_sockets.clear();
    m_byUser.clear();
    for (QWebSocket *socket : sockets) {
        // abort() can emit disconnected at once, so the signals are cut first; otherwise onClosed
        // would run, with its database write, while the hub is being destroyed.
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

void RealtimeHub::accept(std::unique_ptr<QWebSocket> owned)
{
    QWebSocket *socket = owned.release();
    // The hub owns the socket from here on, as its QObject parent.
    socket->setParent(this);
    socket->setMaxAllowedIncomingMessageSize(kMaxFrameBytes);
    socket->setMaxAllowedIncomingFrameSize(kMaxFrameBytes);
    m_sockets.insert(socket, Connection{socket, std::nullopt});
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) { onText(socket, text); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { onClosed(socket); });
    // The socket is the timer's context, so a socket deleted earlier takes the timer with it. The
    // entry stays in m_sockets until disconnected arrives and onClosed removes it.
    QTimer::singleShot(kAuthenticateWithinMs, socket, [this, socket] {
        auto it = m_sockets.find(socket);
        if (it != m_sockets.end() && !it->session)
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("authentication timeout"));
    });
}

void RealtimeHub::onText(QWebSocket *socket, const QString &text)
{
    auto it = m_sockets.find(socket);
    if (it == m_sockets.end())
        return;
    const Json frame = parseJson(text.toUtf8());
    if (frame.is_discarded() || !frame.is_object() || !frame.contains("type") || !frame["type"].is_string())
        return; // not a message of this protocol (or nested too deep): ignored
    const std::string type = frame["type"].get<std::string>();
    try {
        if (type == "authenticate") {
            authenticateSocket(*it, frame);
        } else if (!it->session) {
            return;
        } else if (type == "typing") {
            relayTyping(*it->session, frame);
        } else if (type == "call.signal" && onCallSignal) {
            // A copy, because the handler is free to cause changes in m_sockets, which would
            // invalidate a reference into the hash.
            const Session session = *it->session;
            onCallSignal(session, frame);
        }
    } catch (const std::exception &) {
        // A frame with members of the wrong kind is dropped; the socket stays open.
    }
}

void RealtimeHub::authenticateSocket(Connection &connection, const Json &frame)
{
    QWebSocket *socket = connection.socket;
    const auto token = frame.find("token");
    std::optional<Session> session;
    // A missing or non-string token leaves the session empty and ends like a rejected one.
    if (token != frame.end() && token->is_string())
        session = sessionForToken(m_services, qstr(token->get<std::string>()));
    if (!session) {
        Json error = eventOf("error");
        error["message"] = "Не удалось подтвердить вход. Обновите токен.";
        sendFrame(socket, qstr(error.dump()));
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unauthorized"));
        return;
    }
    // The first session stays even if the new token belongs to another. This test comes after the
    // token check, so a bad token closes a socket that was already signed in.
    if (connection.session)
        return; // already authenticated on this socket
    connection.session = session;
    QSet<QWebSocket *> &mine = m_byUser[session->userId];
    // Read before the insert: a user's second device finds one socket in the set and announces
    // nothing.
    const bool cameOnline = mine.isEmpty();
    mine.insert(socket);
    sendFrame(socket, QStringLiteral("{\"type\":\"ready\"}"));
    if (cameOnline)
        announcePresence(session->userId, true, 0);
}

void RealtimeHub::relayTyping(const Session &session, const Json &frame)
{
    const QString chatId = requireText(frame, "chatId");
    const bool active = frame.contains("active") && frame["active"].is_boolean() && frame["active"].get<bool>();
    // The m1 side proves that the sender is a member, the m2 side lists the others. In a chat of
    // A, B and C, typing by A yields B and C; for an outsider m1 matches no row and nothing is
    // relayed.
    const Rows members = m_services.db.query(
        "SELECT m2.user_id FROM members m1 JOIN members m2 ON m2.chat_id = m1.chat_id"
        " WHERE m1.chat_id = ? AND m1.user_id = ? AND m2.user_id <> ?",
        {chatId, session.userId, session.userId});
    if (members.empty())
        return;
    Json event = eventOf("typing");
    event["chatId"] = str(chatId);
    event["userId"] = str(session.userId);
    event["active"] = active;
    QStringList targets;
    for (const Row &row : members)
        targets.append(row.text(0));
    sendToUsers(targets, event);
}

void RealtimeHub::onClosed(QWebSocket *socket)
{
    auto it = m_sockets.find(socket);
    if (it == m_sockets.end())
        return;
    // Copied out because the erase below destroys the entry that holds it.
    const std::optional<Session> session = it->session;
    m_sockets.erase(it);
    // This runs inside the socket's own signal, so it can't be deleted directly.
    socket->deleteLater();
    if (!session)
        return;
    auto mine = m_byUser.find(session->userId);
    if (mine == m_byUser.end())
        return;
    mine->remove(socket);
    // With two devices, closing one leaves a set of one and no announcement. The empty set must be
    // erased, since isOnline() tests only for the key.
    if (mine->isEmpty()) {
        m_byUser.erase(mine);
        const std::int64_t now = nowMicros();
        m_services.db.exec("UPDATE users SET last_seen_at = ? WHERE id = ?", {qint64(now), session->userId});
        announcePresence(session->userId, false, now);
    }
}

void RealtimeHub::announcePresence(const QString &userId, bool online, std::int64_t lastSeen)
{
    Json event = eventOf("presence");
    event["userId"] = str(userId);
    event["online"] = online;
    event["lastSeenAt"] = online ? Json(nullptr) : Json(str(isoTime(lastSeen)));
    sendToUsers(relatedUsers(userId), event);
}

QStringList RealtimeHub::relatedUsers(const QString &userId)
{
    // UNION removes duplicates, so someone who shares three chats with the user and also keeps
    // them as a contact gets one event.
    const Rows rows = m_services.db.query(
        "SELECT m2.user_id FROM members m1 JOIN members m2 ON m2.chat_id = m1.chat_id"
        " WHERE m1.user_id = ? AND m2.user_id <> ? UNION SELECT owner_id FROM contacts WHERE user_id = ?",
        {userId, userId, userId});
    QStringList users;
    users.reserve(qsizetype(rows.size()));
    for (const Row &row : rows)
        users.append(row.text(0));
    return users;
}

void RealtimeHub::sendFrame(QWebSocket *socket, const QString &frame)
{
    socket->sendTextMessage(frame);
}

void RealtimeHub::sendToUsers(const QStringList &userIds, const Json &event)
{
    QString frame;
    for (const QString &userId : userIds) {
        auto it = m_byUser.constFind(userId);
        if (it == m_byUser.constEnd())
            continue;
        // The event is serialised once, for the first target found online, and not at all if none
        // is. Invalid UTF-8 is replaced instead of making dump() throw.
        if (frame.isEmpty())
            frame = qstr(event.dump(-1, ' ', false, Json::error_handler_t::replace));
        for (QWebSocket *socket : *it)
            sendFrame(socket, frame);
    }
}

void RealtimeHub::sendToUser(const QString &userId, const Json &event)
{
    sendToUsers(QStringList{userId}, event);
}

void RealtimeHub::closeSession(const QString &sessionId)
{
    // Gathered first, because closing may lead to onClosed, which erases from the hash this loop
    // walks.
    QList<QWebSocket *> closing;
    for (const Connection &connection : std::as_const(m_sockets))
        if (connection.session && connection.session->id == sessionId)
            closing.append(connection.socket);
    for (QWebSocket *socket : closing)
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("session ended"));
}

void RealtimeHub::closeAll()
{
    // Who was online was last seen now; the sockets report nothing more.
    const std::int64_t now = nowMicros();
    for (auto it = m_byUser.cbegin(); it != m_byUser.cend(); ++it)
        m_services.db.exec("UPDATE users SET last_seen_at = ? WHERE id = ?", {qint64(now), it.key()});
    const auto sockets = m_sockets.keys();
    m_sockets.clear();
    m_byUser.clear();
    for (QWebSocket *socket : sockets) {
        // Without this the later disconnects would reach onClosed, by which time DevServer::stop
        // has closed the database. The sockets stay children of the hub and are deleted with it.
        socket->disconnect(this);
        socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("server stopping"));
    }
}

void RealtimeHub::dropAll()
{
    // The signals stay connected here, so each drop passes through onClosed like a real network
    // loss, presence included. The key list is a copy because onClosed erases entries meanwhile.
    const auto sockets = m_sockets.keys();
    for (QWebSocket *socket : sockets)
        socket->abort();
}

} // namespace kestalunid::devserver
