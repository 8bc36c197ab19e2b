#pragma once

// The HTTP side of the server: turns each request into an ApiRequest, applies the test
// hooks, dispatches to the router and writes the answer; hands WebSocket upgrades of the
// realtime path to the hub.

#include "http/router.h"

#include <QAbstractHttpServer>

namespace kestalunid::devserver {

class RealtimeHub;
class TestHooks;

class HttpFront : public QAbstractHttpServer {
    Q_OBJECT
public:
    HttpFront(Services &services, const Router &router, QObject *parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    void answer(QTcpSocket *socket, const ApiRequest &request);
    static void write(QTcpSocket *socket, const ApiResponse &response, bool keepAlive);

    Services &m_services;
    const Router &m_router;
};

} // namespace kestalunid::devserver
