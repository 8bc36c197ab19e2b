#include "realtime_connection.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QPointer>

namespace kestalunid {

namespace {
// Events are small JSON objects; a larger frame is a fault of the other side.
constexpr qint64 kLargestFrame = 16 * 1024 * 1024;
constexpr std::chrono::seconds kCloseWait{3};
} // namespace

RealtimeConnection::RealtimeConnection(std::chrono::milliseconds limit, QObject *parent) : QObject(parent)
{
    m_socket.setMaxAllowedIncomingMessageSize(kLargestFrame);
    m_socket.setMaxAllowedIncomingFrameSize(kLargestFrame);
    m_limit.setSingleShot(true);
    m_limit.setInterval(limit);
    connect(&m_limit, &QTimer::timeout, this, [this] {
        m_socket.abort();
        finish();
    });
    connect(&m_socket, &QWebSocket::connected, this, [this] {
        m_opened = true;
        Q_EMIT opened();
        endAttempt();
    });
    connect(&m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &frame) {
        if (!m_ended && !m_closing)
            Q_EMIT textFrame(frame);
    });
    // Binary frames carry nothing of this protocol and are dropped.
    connect(&m_socket, &QWebSocket::disconnected, this, &RealtimeConnection::finish);
    connect(&m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this](QAbstractSocket::SocketError) { finish(); });
    connect(&m_socket, &QWebSocket::sslErrors, this, [this](const QList<QSslError> &) { finish(); });
}

RealtimeConnection::~RealtimeConnection()
{
    m_closing = true;
    m_socket.disconnect(this);
    m_socket.abort();
    // Deleted while opening (with its owner, say): whoever waits for the attempt goes on now.
    endAttempt();
}

void RealtimeConnection::open(const QUrl &url)
{
    m_limit.start();
    m_socket.open(url);
}

void RealtimeConnection::settle()
{
    m_limit.stop();
}

bool RealtimeConnection::sendText(const QString &text)
{
    if (!isOpen())
        return false;
    return m_socket.sendTextMessage(text) >= 0;
}

void RealtimeConnection::finish()
{
    if (m_ended || m_closing)
        return;
    m_ended = true;
    m_limit.stop();
    Q_EMIT ended();
    endAttempt();
}

void RealtimeConnection::endAttempt()
{
    if (m_attemptOver)
        return;
    m_attemptOver = true;
    Q_EMIT attemptOver();
}

QCoro::Task<void> RealtimeConnection::close()
{
    m_closing = true;
    m_limit.stop();
    if (m_socket.state() == QAbstractSocket::UnconnectedState) {
        endAttempt();
        co_return;
    }
    if (m_socket.state() != QAbstractSocket::ConnectedState) {
        m_socket.abort();
        endAttempt(); // a connect waiting for this attempt ends now
        co_return;
    }
    m_socket.close();
    const QPointer<RealtimeConnection> alive(this);
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        co_await qCoro(&m_socket, &QWebSocket::disconnected, kCloseWait);
    // The wait's time limit may end after this connection was deleted with its owner.
    if (alive && m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.abort();
}

} // namespace kestalunid
