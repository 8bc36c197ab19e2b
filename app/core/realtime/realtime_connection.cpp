#include "realtime_connection.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QPointer>

namespace kestalunid {

namespace {
// Events are small JSON objects; a larger frame is a fault of the other side.
constexpr qint64 kLargestFrame = 16 * 1024 * 1024;
// How much the socket reads in one turn of the event loop. Unbounded, a burst that the
// system's socket buffers had gathered (megabytes, thousands of events) was read, decrypted
// and handled in one go, holding the interface thread for hundreds of milliseconds. Bounded,
// the rest stays with the system and is read on the following turns; a frame larger than this
// is put together over several turns.
constexpr qint64 kReadPerTurn = 64 * 1024;
constexpr std::chrono::seconds kCloseWait{3};
} // namespace

RealtimeConnection::RealtimeConnection(std::chrono::milliseconds limit, QObject *parent) : QObject(parent)
{
    m_socket.setMaxAllowedIncomingMessageSize(kLargestFrame);
    m_socket.setMaxAllowedIncomingFrameSize(kLargestFrame);
    m_socket.setReadBufferSize(kReadPerTurn);
    m_limit.setSingleShot(true);
    m_limit.setInterval(limit);
    connect(&m_limit, &QTimer::timeout, this, [this] {
        m_socket.abort();
        finish();
    });
    connect(&m_socket, &QWebSocket::connected, this, [this] {
        m_opened = true;
        Q_EMIT opened();
        Q_EMIT attemptOver();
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
    Q_EMIT attemptOver();
}

QCoro::Task<void> RealtimeConnection::close()
{
    m_closing = true;
    m_limit.stop();
    if (m_socket.state() == QAbstractSocket::UnconnectedState)
        co_return;
    if (m_socket.state() != QAbstractSocket::ConnectedState) {
        m_socket.abort();
        Q_EMIT attemptOver(); // a connect waiting for this attempt ends now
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
