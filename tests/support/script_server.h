#pragma once

// A local HTTPS server for protocol tests: answers from a script, records every request in
// order, and misbehaves on demand (a status, a delay, a hang after the head, a dropped
// socket). Listens on 127.0.0.1 only, on a free port, with a certificate made at start.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSslServer>
#include <QTemporaryDir>
#include <QWebSocketServer>
#include <deque>
#include <functional>

class QSslSocket;
class QWebSocket;

namespace kestalunid::testing {

struct RecordedRequest {
    QByteArray method;
    QByteArray path;                   // with its query
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

struct ScriptedResponse {
    enum class Fault { None, HangAfterHead, DropSocket };
    int status = 200;
    QByteArray body;
    int delayMs = 0;
    Fault fault = Fault::None;
    bool chunked = false; // the body without its length, in chunks

    static ScriptedResponse json(int status, const QByteArray &body) { return ScriptedResponse{status, body, 0, Fault::None}; }
    static ScriptedResponse empty(int status) { return ScriptedResponse{status, {}, 0, Fault::None}; }
    ScriptedResponse delayed(int ms) const { ScriptedResponse r = *this; r.delayMs = ms; return r; }
    static ScriptedResponse hangAfterHead() { return ScriptedResponse{200, {}, 0, Fault::HangAfterHead}; }
    static ScriptedResponse dropSocket() { return ScriptedResponse{0, {}, 0, Fault::DropSocket}; }
};

class ScriptServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<ScriptedResponse(const RecordedRequest &)>;

    ScriptServer();
    ~ScriptServer() override;

    bool start();
    quint16 port() const;
    QString origin() const;           // https://127.0.0.1:<port>
    QString apiBase() const;          // origin + "/api/v1"
    QString caFile() const { return m_caFile; }
    // Makes the client side of this process trust the server's CA.
    void trustInThisProcess() const;

    // Answers for "METHOD /path": queued answers first (one each), then the handler, else 404.
    void enqueue(const QByteArray &method, const QByteArray &path, const ScriptedResponse &response);
    void on(const QByteArray &method, const QByteArray &path, Handler handler);

    const QList<RecordedRequest> &requests() const { return m_requests; }
    QList<RecordedRequest> requestsTo(const QByteArray &method, const QByteArray &path) const;
    int connectionCount() const { return m_connections; }

    // Realtime: a WebSocket upgrade on the same port is accepted (unless switched off, when
    // it gets the scripted answers like any request). The test speaks for the server.
    void setRealtimeAccepting(bool accepting) { m_realtimeAccepting = accepting; }
    QList<QWebSocket *> realtimeClients() const;
    int realtimeConnectionCount() const { return m_realtimeConnections; }
    // Every text frame the clients sent, in arrival order.
    const QList<QByteArray> &realtimeReceived() const { return m_realtimeReceived; }
    void sendRealtimeText(const QByteArray &frame);
    void sendRealtimeBinary(const QByteArray &frame);
    // Ends every realtime connection from the server's side.
    void dropRealtime();

Q_SIGNALS:
    void requestReceived(const RecordedRequest &request);
    void realtimeConnected(QWebSocket *client);
    void realtimeTextReceived(const QByteArray &frame);

private:
    void accept();
    void readFrom(QSslSocket *socket);
    void answer(QSslSocket *socket, const RecordedRequest &request);
    void send(QPointer<QSslSocket> socket, const ScriptedResponse &response);
    bool handOverUpgrade(QSslSocket *socket);
    void acceptRealtime();

    QSslServer m_server;
    QTemporaryDir m_tlsDir;
    QString m_caFile;
    QHash<QSslSocket *, QByteArray> m_buffers;
    QHash<QByteArray, std::deque<ScriptedResponse>> m_queued;
    QHash<QByteArray, Handler> m_handlers;
    QList<RecordedRequest> m_requests;
    int m_connections = 0;
    QWebSocketServer m_realtime{QStringLiteral("script"), QWebSocketServer::NonSecureMode};
    bool m_realtimeAccepting = true;
    QList<QPointer<QWebSocket>> m_realtimeClients;
    QList<QByteArray> m_realtimeReceived;
    int m_realtimeConnections = 0;
};

} // namespace kestalunid::testing
