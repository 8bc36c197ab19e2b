#pragma once

// The HTTP side of the server: listens over TLS, turns each request into an ApiRequest,
// applies the test hooks, dispatches to the router and writes the answer; hands WebSocket
// upgrades of the realtime path to the WebSocket server. Stops gracefully: no new
// connections, the requests in flight are answered, idle connections close.

#include "http/router.h"

#include <QObject>
#include <QSet>
#include <QWebSocketServer>
#include <functional>

class QSslConfiguration;
class QSslSocket;

namespace kestalunid::devserver {

class HttpConnection;
class TlsListener;

class HttpFront : public QObject {
    Q_OBJECT
public:
    HttpFront(Services &services, const Router &router, QObject *parent = nullptr);
    ~HttpFront() override;

    // The port listened on, 0 when listening failed.
    quint16 listen(const QSslConfiguration &tls, const QHostAddress &address, quint16 port);
    QWebSocketServer &webSockets() { return m_webSockets; }
    // Stops accepting and closes idle connections; `done` runs once the requests in flight
    // are answered, or when the limits' grace time has passed.
    void stop(std::function<void()> done);

    // For the connections.
    TlsListener &listener() { return *m_listener; }
    const ConnectionLimits &limits() const { return m_services.options.limits; }
    void prepare(ApiRequest &request) const;
    bool isRealtimeUpgrade(const ApiRequest &request) const;
    void upgrade(QSslSocket *socket);
    qsizetype bodyLimit(const ApiRequest &request) const;
    ApiResponse tooLarge(const ApiRequest &request) const;
    void serve(HttpConnection &connection, const ApiRequest &request);

private:
    void checkStopped();
    // The answer of the router, or of the download area.
    ApiResponse answer(const ApiRequest &request) const;

    Services &m_services;
    const Router &m_router;
    TlsListener *m_listener = nullptr;
    QWebSocketServer m_webSockets;
    QSet<HttpConnection *> m_connections;
    std::function<void()> m_stopped;
};

} // namespace kestalunid::devserver
