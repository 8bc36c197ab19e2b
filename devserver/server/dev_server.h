#pragma once

// The local development server: HTTPS REST and the WSS realtime channel on one port of
// 127.0.0.1, data in SQLite and files in its data folder, TLS from a local CA.

#include "core/services.h"
#include "http/router.h"

#include <QObject>
#include <functional>
#include <memory>

namespace kestalunid::devserver {

class HttpFront;
class RealtimeHub;
class TestHooks;

class DevServer : public QObject {
    Q_OBJECT
public:
    explicit DevServer(ServerOptions options, QObject *parent = nullptr);
    ~DevServer() override;

    // Opens the data folder, makes the TLS material when missing and listens.
    bool start(QString *error);
    // Stops gracefully: accepts nothing more, answers the requests in flight, closes the
    // realtime sockets and the database, then runs `done`.
    void stop(std::function<void()> done);

    quint16 port() const { return m_services.port; }
    QString apiBase() const { return m_services.apiBase(); }
    QString caFile() const { return m_caFile; }
    Services &services() { return m_services; }
    TestHooks *hooks() const { return m_hooks.get(); }

private:
    void registerRoutes();

    Services m_services;
    Router m_router;
    std::unique_ptr<RealtimeHub> m_hub;
    std::unique_ptr<TestHooks> m_hooks;
    std::unique_ptr<HttpFront> m_front;
    QString m_caFile;
    bool m_stopping = false;
};

} // namespace kestalunid::devserver
