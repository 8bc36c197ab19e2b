#include "realtime_connection.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QPointer>

namespace kestalunid {

namespace {
// Events are small JSON objects; a larger frame is a fault of the other side.
constexpr qint64 kLargestFrame = 16 * 1024 * 1024;
// How long one turn of the event loop hands on frames. The socket reads and parses all that
// has arrived in one go: after a burst that the system's socket buffers had gathered, that is
// thousands of events, and handling them all at once held the interface thread for hundreds
// of milliseconds. They are handed on a few milliseconds at a time, the loop turning between.
constexpr std::chrono::milliseconds kHandOnSlice{4};
// How much the socket reads and decrypts in one turn. Unbounded, a turn after a burst read
// megabytes that the system's buffers had gathered (tens of milliseconds of decrypting and
// parsing frames before any could be handed on).
constexpr qint64 kReadPerTurn = 256 * 1024;
constexpr std::chrono::seconds kCloseWait{3};
} // namespace

RealtimeConnection::RealtimeConnection(std::chrono::milliseconds limit, QObject *parent) : QObject(parent)
{
    m_socket.setMaxAllowedIncomingMessageSize(kLargestFrame);
    m_socket.setMaxAllowedIncomingFrameSize(kLargestFrame);
    m_handOn.setSingleShot(true);
    m_handOn.setInterval(0);
    connect(&m_handOn, &QTimer::timeout, this, [this] { handOn(kHandOnSlice); });
    m_limit.setSingleShot(true);
    m_limit.setInterval(limit);
    connect(&m_limit, &QTimer::timeout, this, [this] {
        m_socket.abort();
        finish();
    });
    connect(&m_socket, &QWebSocket::connected, this, [this] {
        boundReads();
        m_opened = true;
        Q_EMIT opened();
        endAttempt();
    });
    connect(&m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &frame) {
        if (m_ended || m_closing)
            return;
        if (m_transport && m_transport->readBufferSize() == 0)
            m_transport->setReadBufferSize(kReadPerTurn); // the large frame is in
        m_pending.enqueue(frame);
        if (!m_handOn.isActive())
            m_handOn.start();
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

void RealtimeConnection::boundReads()
{
    // The WebSocket's own transport. Without it (another Qt) reads stay unbounded.
    m_transport = m_socket.findChild<QAbstractSocket *>(QString(), Qt::FindDirectChildrenOnly);
    if (!m_transport)
        return;
    m_transport->setReadBufferSize(kReadPerTurn);
    // Runs after the WebSocket has taken every whole frame it could: a full buffer left behind
    // holds the start of a frame larger than the bound, which only comes in whole, so the
    // bound is lifted until that frame has arrived.
    connect(m_transport, &QIODevice::readyRead, this, [this] {
        if (m_transport && m_transport->readBufferSize() > 0
            && m_transport->bytesAvailable() >= m_transport->readBufferSize())
            m_transport->setReadBufferSize(0);
    });
}

bool RealtimeConnection::handOn(std::optional<std::chrono::milliseconds> slice)
{
    const QPointer<RealtimeConnection> alive(this);
    QElapsedTimer clock;
    clock.start();
    while (!m_pending.isEmpty() && !m_ended && !m_closing) {
        Q_EMIT textFrame(m_pending.dequeue());
        if (!alive)
            return false;
        if (slice && clock.elapsed() >= slice->count())
            break;
    }
    if (m_ended || m_closing)
        m_pending.clear();
    else if (!m_pending.isEmpty() && !m_handOn.isActive())
        m_handOn.start();
    return true;
}

void RealtimeConnection::finish()
{
    if (m_ended || m_closing)
        return;
    // What arrived before the end is handed on before it, in the order it came.
    if (!handOn(std::nullopt) || m_ended || m_closing)
        return;
    m_handOn.stop();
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
    m_pending.clear();
    m_handOn.stop();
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
