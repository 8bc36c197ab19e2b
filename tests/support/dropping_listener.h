#pragma once

// A plain TCP listener on a free port that counts the connections made to it and drops each
// at once: it shows whether a client refused an address before connecting to it.

#include <QTcpServer>
#include <QTcpSocket>

namespace kestalunid::testing {

class DroppingListener : public QTcpServer {
public:
    DroppingListener()
    {
        listen(QHostAddress::Any, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                ++connections;
                socket->abort();
            }
        });
    }

    int connections = 0;
};

} // namespace kestalunid::testing
