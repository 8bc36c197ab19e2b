#pragma once

// A local server in this process on a free port with a temporary data folder, and plain
// HTTPS and WebSocket clients for driving it.

#include "devserver/core/basics.h"
#include "devserver/server/dev_server.h"

#include <QObject>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QWebSocket>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace kestalunid::testing {

using devserver::Json;

// A JSON object from key and value pairs, in their order.
inline Json object(std::initializer_list<std::pair<const char *, Json>> members)
{
    Json o = Json::object();
    for (const auto &[key, value] : members)
        o[key] = value;
    return o;
}
// The text under `key`, or an empty text.
inline QString text(const Json &value, const char *key)
{
    return QString::fromStdString(value.value(key, std::string()));
}

struct Reply {
    int status = 0;
    Json body;          // null when the body is not JSON
    QByteArray raw;
    QString message() const;
};

struct SignedIn {
    QString userId;
    QString accessToken;
    QString refreshToken;
    QString sessionId;
};

class RealtimeClient : public QObject {
    Q_OBJECT
public:
    explicit RealtimeClient(const QString &url);
    bool open();
    bool authenticate(const QString &token);  // true once "ready" arrived
    void send(const Json &frame);
    void sendRaw(const QByteArray &frame);
    // The first frame (since the last take) that satisfies the test; null after `ms` of waiting.
    Json waitFor(const std::function<bool(const Json &)> &test, int ms = 5000);
    Json waitForType(const QString &type, int ms = 5000);
    // Every frame that has arrived so far and not been taken.
    QList<Json> frames() const { return m_frames; }
    bool closed() const { return m_closed; }
    void settle(int ms = 200);

private:
    QWebSocket m_socket;
    QString m_url;
    QList<Json> m_frames;
    bool m_closed = false;
};

// One TLS connection to the server that writes bytes as given and keeps what comes back.
class RawConnection : public QObject {
    Q_OBJECT
public:
    explicit RawConnection(quint16 port);
    bool encrypted() const { return m_socket.isEncrypted(); }
    void send(const QByteArray &bytes);
    // Waits until the received bytes satisfy `test`; false when the peer closed or `ms` passed first.
    bool waitFor(const std::function<bool(const QByteArray &)> &test, int ms = 20000);
    // Waits until the server has closed the connection.
    bool waitForClosed(int ms = 20000);
    bool closed() const { return m_closed; }
    QByteArray received;

private:
    bool wait(const std::function<bool()> &done, int ms);
    QSslSocket m_socket;
    bool m_closed = false;
};

class DevServerHarness {
public:
    explicit DevServerHarness(devserver::ServerOptions options = {});
    ~DevServerHarness();

    bool start();
    // Stops the server (when it runs) and starts it again on the same folder (and, when
    // free, the port it had).
    bool restart();
    // Stops the server; until restart() clients find nobody there.
    void stop();

    quint16 port() const { return m_server->port(); }
    QString apiBase() const { return m_server->apiBase(); }
    QString origin() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_server->port()); }
    QString realtimeUrl() const { return QStringLiteral("wss://127.0.0.1:%1/api/v1/realtime").arg(m_server->port()); }
    QString dataDir() const { return m_dir.path(); }
    devserver::DevServer &server() { return *m_server; }

    Reply call(const QByteArray &method, const QString &path, const Json &body = nullptr, const QString &token = {});
    Reply callRaw(const QByteArray &method, const QString &path, const QByteArray &body, const QString &token = {},
                  const QByteArray &contentType = "application/json");
    Reply hook(const QByteArray &method, const QString &what, const Json &body = nullptr);

    QString codeFor(const QString &email);
    // Signs in by e-mail code and, when `username` is given, registers it.
    SignedIn signIn(const QString &email, const QString &username = {});
    std::unique_ptr<RealtimeClient> connectRealtime(const QString &token);

private:
    devserver::ServerOptions m_options;
    QTemporaryDir m_dir;
    std::unique_ptr<devserver::DevServer> m_server;
    std::unique_ptr<QNetworkAccessManager> m_http;
    quint16 m_lastPort = 0;
};

} // namespace kestalunid::testing
