#pragma once

// The listening socket: accepts TCP connections, runs their TLS handshakes under a time
// limit and hands the encrypted sockets on. It keeps every open connection in view, so a
// client address holds at most a bounded number of them (the least recently active one that
// is not being answered gives way to a new one) and the server never runs out of files.
//
// QSslServer is not used: its listener stops reading new connections once 30 handshakes
// were under way at the same time and never starts again when those clients go away.

#include "core/services.h"

#include <QHash>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QTcpServer>

class QSslSocket;

namespace kestalunid::devserver {

class TlsListener : public QTcpServer {
    Q_OBJECT
public:
    TlsListener(const QSslConfiguration &tls, const ConnectionLimits &limits, QObject *parent = nullptr);
    ~TlsListener() override;

    // What a connection is doing, for choosing one that may give way.
    enum class Use { Waiting, Answering };
    void setUse(QTcpSocket *socket, Use use);
    // The connection received or sent something.
    void touch(QTcpSocket *socket);
    int connectionCount() const { return int(m_open.size()); }
    // The connection is handed to another owner (a WebSocket), which may strip its signals:
    // it is no longer watched nor counted.
    void release(QTcpSocket *socket);

Q_SIGNALS:
    void encrypted(QSslSocket *socket);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Open {
        QHostAddress peer;
        qint64 lastActive = 0;
        Use use = Use::Waiting;
    };
    void forget(QTcpSocket *socket);
    // Closes the least recently active connection that is not being answered; of `peer`
    // only, unless `peer` is null. False when there is none.
    bool makeRoom(const QHostAddress &peer);

    QSslConfiguration m_tls;
    ConnectionLimits m_limits;
    int m_total;          // open connections in all, as many as fit the open-file limit
    int m_perAddress;     // of one client address, at most m_total
    QHash<QTcpSocket *, Open> m_open;
    QHash<QHostAddress, int> m_byPeer;
};

} // namespace kestalunid::devserver
