/*
 * Drives a local server from a test and makes Qt's asynchronous network signals look like blocking
 * calls: each wait spins a nested event loop until a signal or a deadline ends it. start() has to
 * succeed before requests are made, because it creates both the server and the HTTP client, and
 * stop() destroys both. REST and test hook requests go through callRaw(), and sign-in is built
 * from them. The WebSocket client queues incoming frames for later waits, while the raw TLS client
 * gathers bytes in one buffer.
 */
#include "devserver_harness.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTimer>

namespace kestalunid::testing {

QString Reply::message() const
{
    // The checks run in this order because indexing a const JSON object by a key it lacks is
    // undefined; a null body stops at the first check.
    if (body.is_object() && body.contains("message") && body["message"].is_string())
        return QString::fromStdString(body["message"].get<std::string>());
    return {};
}

RealtimeClient::RealtimeClient(const QString &url) : m_url(url)
{
    connect(&m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        const QByteArray utf8 = text.toUtf8();
        // The last argument turns exceptions off, so text that is not JSON gives a discarded value
        // and never enters the queue.
        Json frame = Json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
        if (!frame.is_discarded())
            m_frames.append(frame);
    });
    connect(&m_socket, &QWebSocket::disconnected, this, [this] { m_closed = true; });
}

bool RealtimeClient::open()
{
    // The loop is connected before the socket opens so that no outcome is missed. Any of three
    // events ends it, so the socket's state decides the result.
    QEventLoop loop;
    connect(&m_socket, &QWebSocket::connected, &loop, &QEventLoop::quit);
    connect(&m_socket, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    m_socket.open(QUrl(m_url));
    loop.exec();
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

bool RealtimeClient::authenticate(const QString &token)
{
    Json frame = Json::object();
    frame["type"] = "authenticate";
    frame["token"] = token.toStdString();
    send(frame);
    // A timeout gives null, which is not an object. Frames that came before "ready" are dropped by
    // this wait.
    return waitForType(QStringLiteral("ready")).is_object();
}

void RealtimeClient::send(const Json &frame)
{
    m_socket.sendTextMessage(QString::fromStdString(frame.dump()));
}

// Skips JSON serialisation, so a malformed frame can be sent, though it still travels as text.
void RealtimeClient::sendRaw(const QByteArray &frame)
{
    m_socket.sendTextMessage(QString::fromUtf8(frame));
}

Json RealtimeClient::waitFor(const std::function<bool(const Json &)> &test, int ms)
{
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&m_socket, &QWebSocket::textMessageReceived, &loop, &QEventLoop::quit);
    connect(&m_socket, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    deadline.start(ms);
    for (;;) {
        // The queue is searched before the deadline and closure are checked, so a frame that
        // arrived just before a disconnect is still found.
        for (qsizetype i = 0; i < m_frames.size(); ++i) {
            if (test(m_frames[i])) {
                Json found = m_frames[i];
                // Taking a frame also discards the older ones that did not match: a match at index
                // 2 removes three frames, so a later wait cannot find the first two.
                m_frames.remove(0, i + 1);
                return found;
            }
        }
        if (!deadline.isActive() || m_closed)
            return nullptr;
        loop.exec();
    }
}

Json RealtimeClient::waitForType(const QString &type, int ms)
{
    const std::string wanted = type.toStdString();
    return waitFor([&](const Json &frame) { return frame.value("type", std::string()) == wanted; }, ms);
}

void RealtimeClient::settle(int ms)
{
    // Runs for the whole time whatever arrives; frames received meanwhile stay queued.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

RawConnection::RawConnection(quint16 port)
{
    connect(&m_socket, &QSslSocket::readyRead, this, [this] { received += m_socket.readAll(); });
    connect(&m_socket, &QSslSocket::disconnected, this, [this] { m_closed = true; });
    m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    wait([this] { return m_socket.isEncrypted(); }, 10000);
}

void RawConnection::send(const QByteArray &bytes)
{
    m_socket.write(bytes);
}

// Rechecks the condition every 20 ms, so it may depend on state that has no signal of its own.
bool RawConnection::wait(const std::function<bool()> &done, int ms)
{
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QTimer poll;
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&poll, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(ms);
    poll.start(20);
    while (!done() && deadline.isActive() && !m_closed)
        loop.exec();
    // Asked once more after the loop, so a condition met just as the peer closed or time ran out
    // still counts. waitForClosed() relies on this, since closure itself ends the loop.
    return done();
}

bool RawConnection::waitFor(const std::function<bool(const QByteArray &)> &test, int ms)
{
    return wait([&] { return test(received); }, ms);
}

bool RawConnection::waitForClosed(int ms)
{
    return wait([this] { return m_closed; }, ms);
}

DevServerHarness::DevServerHarness(devserver::ServerOptions options) : m_options(std::move(options))
{
    // These four settings replace whatever the caller passed; the other options are kept.
    m_options.dataDir = m_dir.path();
    m_options.port = 0;
    m_options.testHooks = true;
    m_options.quiet = true;
}

DevServerHarness::~DevServerHarness()
{
    stop();
}

bool DevServerHarness::start()
{
    m_server = std::make_unique<devserver::DevServer>(m_options);
    QString error;
    if (!m_server->start(&error)) {
        qWarning() << "server did not start:" << error;
        return false;
    }
    // The server's CA joins the process-wide default, which reaches only sockets created
    // afterwards, so clients must be made after start().
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(m_server->caFile(), QSsl::Pem);
    QSslConfiguration::setDefaultConfiguration(configuration);
    m_http = std::make_unique<QNetworkAccessManager>();
    return true;
}

bool DevServerHarness::restart()
{
    // The port is read before stop() destroys the server; if it is already stopped, the remembered
    // one serves.
    const quint16 port = m_server ? m_server->port() : m_lastPort;
    stop();
    m_options.port = port;
    const bool started = start();
    // Back to zero, so a later plain start() picks a free port again.
    m_options.port = 0;
    return started;
}

// May be called twice: the second call finds no server and keeps the remembered port.
void DevServerHarness::stop()
{
    if (m_server)
        m_lastPort = m_server->port();
    m_http.reset();
    m_server.reset();
}

Reply DevServerHarness::callRaw(const QByteArray &method, const QString &path, const QByteArray &body, const QString &token,
                                const QByteArray &contentType)
{
    // Hook paths sit at the server's root, other paths under the API base.
    QNetworkRequest request(QUrl(path.startsWith(QLatin1String("/__test/")) ? origin() + path : apiBase() + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    QNetworkReply *reply = m_http->sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    Reply out;
    // With no HTTP answer, after a timeout or a failed connection, the attribute is absent and the
    // status is 0.
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.raw = reply->readAll();
    out.body = Json::parse(out.raw.constData(), out.raw.constData() + out.raw.size(), nullptr, false);
    if (out.body.is_discarded())
        out.body = nullptr;
    reply->deleteLater();
    return out;
}

Reply DevServerHarness::call(const QByteArray &method, const QString &path, const Json &body, const QString &token)
{
    // A null body sends no bytes at all, not the text "null".
    return callRaw(method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()), token);
}

Reply DevServerHarness::hook(const QByteArray &method, const QString &what, const Json &body)
{
    return call(method, QStringLiteral("/__test/") + what, body);
}

QString DevServerHarness::codeFor(const QString &email)
{
    // Encoded because the address sits in a query string: its at sign becomes %40.
    const Reply reply = hook("GET", QStringLiteral("code?email=") + QString::fromLatin1(QUrl::toPercentEncoding(email)));
    return reply.body.is_object() ? QString::fromStdString(reply.body.value("code", std::string())) : QString();
}

// The order matters: the code must be requested before the hook can read it, and setting the
// profile needs the access token from verification. A refused verification gives empty fields, so
// callers can test userId.
SignedIn DevServerHarness::signIn(const QString &email, const QString &username)
{
    Json request = Json::object();
    request["email"] = email.toStdString();
    call("POST", QStringLiteral("/auth/email/request-code"), request);
    Json verify = Json::object();
    verify["email"] = email.toStdString();
    verify["code"] = codeFor(email).toStdString();
    Json device = Json::object();
    device["name"] = "Kestalunid windows";
    device["platform"] = "windows";
    verify["device"] = device;
    const Reply reply = call("POST", QStringLiteral("/auth/email/verify-code"), verify);
    SignedIn out;
    if (reply.status != 200)
        return out;
    out.accessToken = QString::fromStdString(reply.body["accessToken"].get<std::string>());
    out.refreshToken = QString::fromStdString(reply.body["refreshToken"].get<std::string>());
    out.sessionId = QString::fromStdString(reply.body["sessionId"].get<std::string>());
    out.userId = QString::fromStdString(reply.body["user"]["id"].get<std::string>());
    if (!username.isEmpty()) {
        Json profile = Json::object();
        profile["displayName"] = username.toStdString();
        profile["username"] = username.toStdString();
        profile["bio"] = "";
        call("PATCH", QStringLiteral("/users/me"), profile, out.accessToken);
    }
    return out;
}

// Gives null when the connection does not open within 10 seconds or "ready" does not follow within
// the default 5.
std::unique_ptr<RealtimeClient> DevServerHarness::connectRealtime(const QString &token)
{
    auto client = std::make_unique<RealtimeClient>(realtimeUrl());
    if (!client->open() || !client->authenticate(token))
        return nullptr;
    return client;
}

} // namespace kestalunid::testing
