/*
 * Stands between the TLS listener and the application: it wraps each encrypted socket in an
 * HttpConnection, sets the body limits and turns a complete request into an answer. serve() deals
 * with test calls and wrong addresses, applies injected faults, and leaves the rest to answer(),
 * which uses the manifest or the router. Realtime upgrades leave this path for m_webSockets and
 * the hub. m_connections tells stop() when the last connection is gone; `done` runs then or when
 * the grace period ends, whichever is first.
 */
#include "http_front.h"
#include "request_reader.h"

#include "downloads/update_manifest.h"
#include "hooks/test_hooks.h"
#include "realtime/realtime_hub.h"
#include "http_connection.h"
#include "tls_listener.h"

#include <QPointer>
#include <QSslSocket>
#include <QTimer>

namespace kestalunid::devserver {

namespace {

constexpr qsizetype kJsonBodyLimit = 1024 * 1024;
// An upload of 60 MiB plus the multipart framing around it.
constexpr qsizetype kUploadBodyLimit = 60 * 1024 * 1024 + 64 * 1024;

const QString kApiPrefix = QStringLiteral("/api/v1");

bool isUpload(const ApiRequest &request)
{
    return request.segments.value(0) == QLatin1String("uploads");
}

} // namespace

// NonSecureMode, because the sockets handed over have already been through the TLS handshake of
// the listener.
HttpFront::HttpFront(Services &services, const Router &router, QObject *parent)
    : QObject(parent), m_services(services), m_router(router),
      m_webSockets(QStringLiteral("kestalunid-devserver"), QWebSocketServer::NonSecureMode)
{
}

HttpFront::~HttpFront()
{
    // The destroyed handlers would otherwise change m_connections while this loop or the teardown
    // is using it.
    for (HttpConnection *connection : std::as_const(m_connections))
        connection->disconnect(this);
    m_connections.clear();
    // Deleted by hand although it is a child: ~QObject would do so only after the members here are
    // gone.
    delete m_listener;
}

quint16 HttpFront::listen(const QSslConfiguration &tls, const QHostAddress &address, quint16 port)
{
    m_listener = new TlsListener(tls, m_services.options.limits, this);
    connect(m_listener, &TlsListener::encrypted, this, [this](QSslSocket *socket) {
        auto *connection = new HttpConnection(socket, *this);
        m_connections.insert(connection);
        // By now the connection is past its own destructor, so the pointer serves only as a key.
        connect(connection, &QObject::destroyed, this, [this, connection] {
            m_connections.remove(connection);
            checkStopped();
        });
        // A handshake that completes after stop() began gets a connection that is told to stop at
        // once.
        if (m_stopped)
            connection->stop();
    });
    if (!m_listener->listen(address, port))
        return 0;
    return m_listener->serverPort();
}

void HttpFront::stop(std::function<void()> done)
{
    // The callback doubles as the flag that a stop is under way; it is empty before stop() and
    // after `done` has been taken.
    m_stopped = std::move(done);
    if (m_listener)
        m_listener->close();
    // A copy, since a connection that ends during the loop removes itself from the set.
    const auto connections = m_connections;
    for (HttpConnection *connection : connections)
        connection->stop();
    // The grace timer and checkStopped() compete for the callback; exchange() empties it, so it
    // runs once.
    QTimer::singleShot(limits().stopGrace, this, [this] {
        if (auto stopped = std::exchange(m_stopped, nullptr))
            stopped();
    });
    // Covers a front without connections, where no destroyed signal would come.
    checkStopped();
}

void HttpFront::checkStopped()
{
    if (m_stopped && m_connections.isEmpty()) {
        // Called from a connection's end: finish after it has unwound.
        QTimer::singleShot(0, this, [this] {
            if (auto stopped = std::exchange(m_stopped, nullptr))
                stopped();
        });
    }
}

void HttpFront::prepare(ApiRequest &request) const
{
    // "/api/v1/realtime" becomes the single segment "realtime", the form that the checks here
    // compare with.
    request.segments = pathSegmentsBelow(request.path, kApiPrefix);
}

bool HttpFront::isRealtimeUpgrade(const ApiRequest &request) const
{
    return request.segments == QStringList{QStringLiteral("realtime")} && request.headers.value("upgrade").toLower() == "websocket";
}

void HttpFront::upgrade(QSslSocket *socket)
{
    // A test may refuse realtime sockets ("GET /api/v1/realtime"): a status answers the upgrade
    // request instead of switching protocols, a drop cuts the connection.
    if (TestHooks *hooks = m_services.hooks) {
        if (auto fault = hooks->takeFault("GET", kApiPrefix + QStringLiteral("/realtime"))) {
            if (fault->kind == InjectedFault::Kind::Drop) {
                socket->abort();
                return;
            }
            // Hang and Delay have no form of their own here and are answered with 503.
            const QByteArray status = QByteArray::number(fault->kind == InjectedFault::Kind::Status ? fault->status : 503);
            socket->write("HTTP/1.1 " + status + " Refused\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
    }
    // From here the WebSocket uses the socket (the realtime hub closes one that does not
    // authenticate in time). It does not take the socket as its child, so the hub holds it: one
    // the WebSocket leaves behind goes with the hub, after every WebSocket (the hub deletes
    // those first).
    m_listener->release(socket);
    // A socket that deletes itself on disconnect could vanish while the WebSocket still uses it.
    disconnect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    socket->setParent(m_services.hub);
    m_webSockets.handleConnection(socket);
    // The upgrade request is already buffered: no new data will announce it.
    QMetaObject::invokeMethod(socket, [socket] {
        if (socket->bytesAvailable() > 0)
            Q_EMIT socket->readyRead();
    }, Qt::QueuedConnection);
}

qsizetype HttpFront::bodyLimit(const ApiRequest &request) const
{
    return isUpload(request) ? kUploadBodyLimit : kJsonBodyLimit;
}

ApiResponse HttpFront::tooLarge(const ApiRequest &request) const
{
    return ApiResponse::error(413, isUpload(request) ? QStringLiteral("Файл слишком большой: не больше 60 МБ.")
                                                     : QStringLiteral("Слишком большой запрос."));
}

void HttpFront::serve(HttpConnection &connection, const ApiRequest &request)
{
    // HTTP/1.1 connections persist unless the client asks for the close.
    const bool keepAlive = request.headers.value("connection").toLower() != "close";
    TestHooks *hooks = m_services.hooks;
    // Test calls return before recording and faults, so they neither show up among the recorded
    // requests nor use up a fault meant for another.
    if (hooks && request.path.startsWith(QLatin1String("/__test/"))) {
        connection.respond(hooks->handle(request), keepAlive);
        return;
    }
    const bool manifest = request.path == kUpdateManifestPath;
    if (manifest && request.method != "GET") {
        connection.respond(ApiResponse::error(405, QStringLiteral("Метод не поддерживается.")), keepAlive);
        return;
    }
    // "/api/v1" itself goes on to the router even without segments; only paths outside the prefix
    // end here.
    if (!manifest && request.segments.isEmpty() && !request.path.startsWith(kApiPrefix)) {
        connection.respond(ApiResponse::error(404, QStringLiteral("Адрес не найден.")), keepAlive);
        return;
    }
    // Real upgrades left in readHead(), so this is a plain request to the realtime path.
    if (request.segments == QStringList{QStringLiteral("realtime")}) {
        connection.respond(ApiResponse::error(400, QStringLiteral("Сюда подключаются по WebSocket.")), keepAlive);
        return;
    }
    if (hooks) {
        // Recorded before the fault is taken, so a request that is made to fail still counts as
        // received.
        hooks->record(request);
        if (auto fault = hooks->takeFault(request.method, request.path)) {
            // The connection may be gone when a delayed answer is due; the guard then reads as
            // null.
            QPointer<HttpConnection> guarded(&connection);
            switch (fault->kind) {
            case InjectedFault::Kind::Status:
                connection.respond(ApiResponse::error(fault->status, QStringLiteral("Сбой, заданный тестом.")), keepAlive);
                return;
            case InjectedFault::Kind::Drop:
                // With afterWork the request takes effect but its answer is lost, as when a
                // network fails after the server has done its part.
                if (fault->afterWork)
                    answer(request);
                connection.socket()->abort();
                return;
            case InjectedFault::Kind::Hang:
                if (fault->afterWork)
                    answer(request);
                // Announces 100 bytes and sends 11, so the client waits for 89 more. respond() is
                // not called, so the connection stays in Answering, where no timer ends it.
                connection.socket()->write(
                    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"partial\":");
                return;
            case InjectedFault::Kind::Delay:
                // The request is captured by value, because the connection that owns the original
                // may be destroyed before the delay ends.
                QTimer::singleShot(fault->delayMs, this, [this, guarded, request, keepAlive] {
                    // The work is done even if the client has left; only the answer is dropped.
                    const ApiResponse response = answer(request);
                    if (guarded)
                        guarded->respond(response, keepAlive);
                });
                return;
            }
        }
    }
    connection.respond(answer(request), keepAlive);
}

ApiResponse HttpFront::answer(const ApiRequest &request) const
{
    if (request.path == kUpdateManifestPath) {
        TestHooks *hooks = m_services.hooks;
        return updateManifestResponse(m_services, hooks ? hooks->manifestReplacement() : std::nullopt);
    }
    return m_router.dispatch(request, m_services);
}

} // namespace kestalunid::devserver
