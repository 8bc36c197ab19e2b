#pragma once

// The realtime channel: WebSockets that authenticate with an access token and then receive
// every event that concerns their user. Tracks who is online for presence.

#include "core/basics.h"
#include "http/router.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <functional>
#include <memory>

class QWebSocket;

namespace kestalunid::devserver {

class RealtimeHub : public QObject {
    Q_OBJECT
public:
    explicit RealtimeHub(Services &services, QObject *parent = nullptr);
    ~RealtimeHub() override;

    void accept(std::unique_ptr<QWebSocket> socket);

    void sendToUsers(const QStringList &userIds, const Json &event);
    void sendToUser(const QString &userId, const Json &event);
    bool isOnline(const QString &userId) const { return m_byUser.contains(userId); }
    int connectionCount() const { return int(m_sockets.size()); }

    void closeSession(const QString &sessionId);
    // Test hook: drops every realtime socket without a close handshake.
    void dropAll();
    // The server stops: every realtime socket is closed ("going away").
    void closeAll();

    // A frame {"type": "call.signal", ...} from a signed-in session; set by the calls unit.
    std::function<void(const Session &, const Json &)> onCallSignal;

    // Users who see this user's presence and profile: chat partners and those who keep
    // the user as a contact.
    QStringList relatedUsers(const QString &userId);

private:
    struct Connection {
        QWebSocket *socket = nullptr;
        std::optional<Session> session;
    };

    void onText(QWebSocket *socket, const QString &text);
    void onClosed(QWebSocket *socket);
    void authenticateSocket(Connection &connection, const Json &frame);
    void relayTyping(const Session &session, const Json &frame);
    void sendFrame(QWebSocket *socket, const QString &frame);
    void announcePresence(const QString &userId, bool online, std::int64_t lastSeen);

    Services &m_services;
    QHash<QWebSocket *, Connection> m_sockets;
    QHash<QString, QSet<QWebSocket *>> m_byUser;
};

Json eventOf(const char *type);

} // namespace kestalunid::devserver
