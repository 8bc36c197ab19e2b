#include "tls_listener.h"

#include <QElapsedTimer>
#include <QSslSocket>
#include <QTimer>
#include <algorithm>
#include <limits>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace kestalunid::devserver {

namespace {

// Files the process keeps for itself besides connections: the database and its journals,
// the event loop's notifiers, uploads being written, the standard streams.
constexpr qint64 kReservedFiles = 64;
constexpr qint64 kMaxConnections = 4096;

// How many connections fit in the open-file limit of the process.
int connectionsThatFit()
{
#ifdef Q_OS_UNIX
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return int(std::clamp(qint64(limit.rlim_cur) - kReservedFiles, qint64(4), kMaxConnections));
#endif
    return int(kMaxConnections);
}

qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

} // namespace

TlsListener::TlsListener(const QSslConfiguration &tls, const ConnectionLimits &limits, QObject *parent)
    : QTcpServer(parent), m_tls(tls), m_limits(limits), m_total(connectionsThatFit()),
      m_perAddress(std::clamp(limits.perClientAddress, 1, m_total))
{
    // Out of files (or another resource): the listener pauses; make room and go on a moment later.
    connect(this, &QTcpServer::acceptError, this, [this] {
        makeRoom(QHostAddress());
        QTimer::singleShot(100, this, [this] { resumeAccepting(); });
    });
}

TlsListener::~TlsListener()
{
    // The sockets are children and go with the listener; they need not report back.
    const auto sockets = m_open.keys();
    m_open.clear();
    for (QTcpSocket *socket : sockets)
        socket->disconnect(this);
}

void TlsListener::incomingConnection(qintptr descriptor)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    const QHostAddress peer = socket->peerAddress();
    const bool room = (m_byPeer.value(peer) < m_perAddress || makeRoom(peer)) && (m_open.size() < m_total || makeRoom(QHostAddress()));
    if (!room) {
        socket->abort();
        delete socket;
        return;
    }
    m_open.insert(socket, Open{peer, monotonicMs(), Use::Waiting});
    ++m_byPeer[peer];
    connect(socket, &QObject::destroyed, this, [this, socket] { forget(socket); });
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QAbstractSocket::errorOccurred, socket, [socket] {
        if (!socket->isEncrypted()) {
            socket->abort();
            socket->deleteLater();
        }
    });
    connect(socket, &QSslSocket::encrypted, this, [this, socket] {
        touch(socket);
        Q_EMIT encrypted(socket);
    });
    QTimer::singleShot(m_limits.handshake, socket, [socket] {
        if (!socket->isEncrypted()) {
            socket->abort();
            socket->deleteLater();
        }
    });
    // Answers and realtime frames are small and go out at once (no Nagle delay).
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setSslConfiguration(m_tls);
    socket->startServerEncryption();
}

void TlsListener::setUse(QTcpSocket *socket, Use use)
{
    auto it = m_open.find(socket);
    if (it != m_open.end()) {
        it->use = use;
        it->lastActive = monotonicMs();
    }
}

void TlsListener::touch(QTcpSocket *socket)
{
    auto it = m_open.find(socket);
    if (it != m_open.end())
        it->lastActive = monotonicMs();
}

void TlsListener::release(QTcpSocket *socket)
{
    socket->disconnect(this);
    forget(socket);
}

void TlsListener::forget(QTcpSocket *socket)
{
    auto it = m_open.find(socket);
    if (it == m_open.end())
        return;
    auto count = m_byPeer.find(it->peer);
    if (count != m_byPeer.end() && --*count <= 0)
        m_byPeer.erase(count);
    m_open.erase(it);
}

bool TlsListener::makeRoom(const QHostAddress &peer)
{
    QTcpSocket *oldest = nullptr;
    qint64 oldestActive = std::numeric_limits<qint64>::max();
    for (auto it = m_open.cbegin(); it != m_open.cend(); ++it) {
        if (it->use == Use::Waiting && (peer.isNull() || it->peer == peer) && it->lastActive < oldestActive) {
            oldest = it.key();
            oldestActive = it->lastActive;
        }
    }
    if (!oldest)
        return false;
    forget(oldest);
    oldest->abort();
    oldest->deleteLater();
    return true;
}

} // namespace kestalunid::devserver
