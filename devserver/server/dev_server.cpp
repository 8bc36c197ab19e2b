/*
 * Builds the server in order of dependency and takes it down again. start() goes from data folder,
 * certificates and database to the hub, hooks, demo bot and routes, and opens the port last, when
 * requests can be served. Services holds plain pointers to the hub and hooks that this class owns,
 * so they are set here and the hub's is cleared before the hub dies.
 */
#include "dev_server.h"

#include "auth/auth_routes.h"
#include "bots/demo_bot.h"
#include "calls/call_routes.h"
#include "chats/chat_routes.h"
#include "e2ee/e2ee_routes.h"
#include "hooks/test_hooks.h"
#include "http_front.h"
#include "messages/message_routes.h"
#include "realtime/realtime_hub.h"
#include "tls/local_certificates.h"
#include "uploads/upload_routes.h"
#include "users/user_routes.h"

#include <QDir>
#include <QTcpServer>
#include <QTextStream>
#include <QWebSocket>
#include <QWebSocketServer>

namespace kestalunid::devserver {

void Services::say(const QString &line) const
{
    if (options.quiet)
        return;
    // One stream serves the whole process; Qt::endl flushes it, so a line shows at once even
    // through a pipe.
    static QTextStream out(stdout);
    out << line << Qt::endl;
}

DevServer::DevServer(ServerOptions options, QObject *parent) : QObject(parent)
{
    m_services.options = std::move(options);
}

DevServer::~DevServer()
{
    // The front goes first because its connections still refer to the services and the router.
    m_front.reset();
    m_services.hub = nullptr;
    m_hub.reset();
}

bool DevServer::start(QString *error)
{
    const QString dataDir = m_services.options.dataDir;
    if (dataDir.isEmpty() || !QDir().mkpath(dataDir) || !QDir().mkpath(m_services.uploadsDir())) {
        *error = QStringLiteral("Не удалось создать папку данных %1").arg(dataDir);
        return false;
    }
    auto certificates = LocalCertificates::ensure(dataDir + QStringLiteral("/tls"), error);
    if (!certificates)
        return false;
    m_caFile = certificates->caFile;
    if (!m_services.db.open(dataDir + QStringLiteral("/devserver.sqlite"), error))
        return false;

    m_hub = std::make_unique<RealtimeHub>(m_services);
    m_services.hub = m_hub.get();
    if (m_services.options.testHooks) {
        m_hooks = std::make_unique<TestHooks>(m_services);
        m_services.hooks = m_hooks.get();
    }
    ensureDemoBot(m_services);
    registerRoutes();

    m_front = std::make_unique<HttpFront>(m_services, m_router);
    QWebSocketServer &webSockets = m_front->webSockets();
    connect(&webSockets, &QWebSocketServer::newConnection, this, [this, &webSockets] {
        // One signal may stand for several waiting sockets, so the queue is emptied.
        while (webSockets.hasPendingConnections())
            m_hub->accept(std::unique_ptr<QWebSocket>(webSockets.nextPendingConnection()));
    });
    // The result is the port really bound, which is what gets stored; 0 means that listening
    // failed.
    const quint16 port = m_front->listen(certificates->serverConfiguration(), QHostAddress::LocalHost, m_services.options.port);
    if (port == 0) {
        *error = QStringLiteral("Порт %1 на 127.0.0.1 занят или недоступен").arg(m_services.options.port);
        return false;
    }
    m_services.port = port;
    return true;
}

void DevServer::stop(std::function<void()> done)
{
    // Only the first call counts: a repeat returns without running its own `done`.
    if (std::exchange(m_stopping, true))
        return; // already stopping
    // start() was not called or failed before the front existed, so there is nothing to wait for.
    if (!m_front) {
        done();
        return;
    }
    m_front->stop([this, done = std::move(done)] {
        // closeAll() writes last-seen times, so it must come before the database closes.
        m_hub->closeAll();
        m_services.db.close();
        done();
    });
}

void DevServer::registerRoutes()
{
    registerAuthRoutes(m_router);
    registerQrLoginRoutes(m_router);
    registerUserRoutes(m_router);
    registerChatRoutes(m_router);
    registerMessageRoutes(m_router);
    registerE2eeRoutes(m_router);
    registerCallRoutes(m_router, m_services);
    registerUploadRoutes(m_router);
    registerBotRoutes(m_router);
}

} // namespace kestalunid::devserver
