/*
 * Answers HTTP/1.1 requests over TLS from a script and turns WebSocket handshakes on the same port
 * into realtime clients. `accept` ties a socket to `readFrom`, which offers a connection with no
 * buffered bytes to `handOverUpgrade` and otherwise collects bytes until a whole request is there.
 * `answer` then chooses a response by method and path, and `send` writes it at once or after its
 * delay. All connections share one set of scripts and one request record. Everything is driven by
 * signals, so the event loop has to run, and the port is known once `start` has succeeded.
 */
#include "script_server.h"

#include "devserver/tls/local_certificates.h"

#include <QSslSocket>
#include <QTimer>
#include <QWebSocket>

namespace kestalunid::testing {

namespace {

// Scripts are stored and looked up under this same text, so method and path have to match byte for
// byte, letter case included.
QByteArray routeKey(const QByteArray &method, const QByteArray &path)
{
    return method + ' ' + path;
}

QByteArray reasonFor(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    // A status outside the table still gets a well-formed status line: 409 gives "HTTP/1.1 409
    // Status".
    default: return "Status";
    }
}

} // namespace

ScriptServer::ScriptServer() = default;

ScriptServer::~ScriptServer()
{
    m_server.close();
}

bool ScriptServer::start()
{
    // The certificate files live in a temporary directory that goes away with this object, so the
    // path from `caFile` is good only during its lifetime.
    auto certificates = LocalCertificates::ensure(m_tlsDir.path());
    if (!certificates)
        return false;
    m_caFile = certificates->caFile;
    m_server.setSslConfiguration(certificates->serverConfiguration());
    connect(&m_server, &QSslServer::pendingConnectionAvailable, this, &ScriptServer::accept);
    // `m_realtime` does not listen itself: it gets sockets from `handOverUpgrade` and reports them
    // here after the WebSocket handshake. TLS is already done on those sockets, hence its
    // non-secure mode.
    connect(&m_realtime, &QWebSocketServer::newConnection, this, &ScriptServer::acceptRealtime);
    return m_server.listen(QHostAddress::LocalHost, 0);
}

quint16 ScriptServer::port() const
{
    return m_server.serverPort();
}

QString ScriptServer::origin() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(port());
}

QString ScriptServer::apiBase() const
{
    return origin() + QStringLiteral("/api/v1");
}

void ScriptServer::trustInThisProcess() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Adds to the authorities already in the default configuration instead of replacing them.
    configuration.addCaCertificates(m_caFile, QSsl::Pem);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

void ScriptServer::enqueue(const QByteArray &method, const QByteArray &path, const ScriptedResponse &response)
{
    m_queued[routeKey(method, path)].push_back(response);
}

void ScriptServer::on(const QByteArray &method, const QByteArray &path, Handler handler)
{
    // A second handler for the same route replaces the first, whereas queued answers pile up.
    m_handlers.insert(routeKey(method, path), std::move(handler));
}

QList<RecordedRequest> ScriptServer::requestsTo(const QByteArray &method, const QByteArray &path) const
{
    // Paths are compared with their query: asking for "/api/v1/chats" does not return a request to
    // "/api/v1/chats?archived=true".
    QList<RecordedRequest> matching;
    for (const RecordedRequest &request : m_requests)
        if (request.method == method && request.path == path)
            matching.append(request);
    return matching;
}

void ScriptServer::accept()
{
    while (auto *socket = qobject_cast<QSslSocket *>(m_server.nextPendingConnection())) {
        ++m_connections;
        socket->setParent(this);
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Buffers are keyed by the socket's address, so the entry goes before the socket does; a
        // later socket at the same address would otherwise start with old bytes.
        connect(socket, &QSslSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

// Returns true when `readFrom` must leave the bytes alone, because the socket was handed over or
// its head is still incomplete, and false when this is an ordinary request.
bool ScriptServer::handOverUpgrade(QSslSocket *socket)
{
    // Looked at without reading: the WebSocket server reads the handshake itself.
    const QByteArray head = socket->peek(64 * 1024);
    const qsizetype headEnd = head.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return true; // wait for the rest of the head
    if (!m_realtimeAccepting || !head.left(headEnd).toLower().contains("upgrade: websocket"))
        return false;
    RecordedRequest request;
    const QList<QByteArray> lines = head.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    m_requests.append(request);
    Q_EMIT requestReceived(request);
    m_buffers.remove(socket);
    // Cuts both lambdas set up in `accept` before the handover. Otherwise `readFrom` would take
    // the handshake and the frames away from the WebSocket, and the socket would be deleted from
    // here when it closes.
    socket->disconnect(this);
    m_realtime.handleConnection(socket);
    return true;
}

void ScriptServer::acceptRealtime()
{
    while (QWebSocket *client = m_realtime.nextPendingConnection()) {
        ++m_realtimeConnections;
        client->setParent(this);
        m_realtimeClients.append(client);
        connect(client, &QWebSocket::textMessageReceived, this, [this](const QString &frame) {
            m_realtimeReceived.append(frame.toUtf8());
            Q_EMIT realtimeTextReceived(frame.toUtf8());
        });
        connect(client, &QWebSocket::disconnected, this, [this, client] {
            m_realtimeClients.removeAll(client);
            client->deleteLater();
        });
        // Emitted last, so a slot already finds the client in `realtimeClients` and can send to
        // it.
        Q_EMIT realtimeConnected(client);
    }
}

QList<QWebSocket *> ScriptServer::realtimeClients() const
{
    QList<QWebSocket *> clients;
    for (const auto &client : m_realtimeClients)
        if (client)
            clients.append(client);
    return clients;
}

void ScriptServer::sendRealtimeText(const QByteArray &frame)
{
    for (QWebSocket *client : realtimeClients())
        client->sendTextMessage(QString::fromUtf8(frame));
}

void ScriptServer::sendRealtimeBinary(const QByteArray &frame)
{
    for (QWebSocket *client : realtimeClients())
        client->sendBinaryMessage(frame);
}

void ScriptServer::dropRealtime()
{
    // `abort` can emit `disconnected` at once, and that handler changes `m_realtimeClients`; the
    // loop is unharmed because `realtimeClients` returns a separate list.
    for (QWebSocket *client : realtimeClients())
        client->abort();
}

void ScriptServer::readFrom(QSslSocket *socket)
{
    // An upgrade is looked for only between requests. With part of a request already buffered, a
    // peek would start in its middle.
    if (m_buffers.value(socket).isEmpty() && handOverUpgrade(socket))
        return;
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // One read may bring several requests, so the loop goes on until what is left is incomplete.
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        RecordedRequest request;
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // Without the header the body counts as empty. With the head ending at 120 and a length of
        // 30, the request takes 120 + 4 + 30 = 154 bytes, and anything beyond them stays for the
        // next round.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        m_requests.append(request);
        Q_EMIT requestReceived(request);
        answer(socket, request);
    }
}

void ScriptServer::answer(QSslSocket *socket, const RecordedRequest &request)
{
    QByteArray path = request.path;
    // The full path is tried first and loses its query only when no script knows it. A drained
    // queue keeps its key, so a path once queued with a query is not shortened later.
    if (const qsizetype query = path.indexOf('?'); query >= 0 && !m_queued.contains(routeKey(request.method, path))
        && !m_handlers.contains(routeKey(request.method, path)))
        path = path.left(query);
    const QByteArray key = routeKey(request.method, path);
    ScriptedResponse response = ScriptedResponse::json(404, R"({"message":"Не найдено."})");
    if (auto queued = m_queued.find(key); queued != m_queued.end() && !queued->empty()) {
        response = queued->front();
        queued->pop_front();
    } else if (auto handler = m_handlers.find(key); handler != m_handlers.end()) {
        response = (*handler)(request);
    }
    // The client may leave during the delay; the pointer is then null and `send` does nothing.
    QPointer<QSslSocket> guarded(socket);
    if (response.delayMs > 0)
        QTimer::singleShot(response.delayMs, this, [this, guarded, response] { send(guarded, response); });
    else
        send(guarded, response);
}

void ScriptServer::send(QPointer<QSslSocket> socket, const ScriptedResponse &response)
{
    if (!socket)
        return;
    if (response.fault == ScriptedResponse::Fault::DropSocket) {
        socket->abort();
        return;
    }
    // Sends 11 of the 100 promised bytes and leaves the connection open, so the client keeps
    // waiting for the rest.
    if (response.fault == ScriptedResponse::Fault::HangAfterHead) {
        // Promises a body, sends a part of it and then nothing more.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"partial\":");
        socket->flush();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonFor(response.status) + "\r\n";
    if (!response.body.isEmpty())
        head += "Content-Type: application/json\r\n";
    if (response.chunked) {
        // no length announced: the body comes in chunks of 16 KiB
        head += "Transfer-Encoding: chunked\r\n\r\n";
        // A body of 40000 bytes goes out as chunks of 16384, 16384 and 7232, their sizes written
        // in hex as 4000, 4000 and 1c40. An empty body leaves just the closing zero chunk.
        for (qsizetype at = 0; at < response.body.size(); at += 16384) {
            const QByteArray chunk = response.body.mid(at, 16384);
            head += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
        }
        socket->write(head + "0\r\n\r\n");
        socket->flush();
        return;
    }
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n";
    socket->write(head + response.body);
    socket->flush();
}

} // namespace kestalunid::testing
