#pragma once

// One HTTP/1.1 connection after its TLS handshake. Reads one request at a time within fixed
// bounds: the head at most kMaxHeadBytes, the body at most the limit of its path (refused on
// the announced length before a byte of it is read, and as soon as an unannounced, chunked
// body passes the limit), and no longer than the limits allow without progress. A complete
// request goes to the front, which answers through respond(); a WebSocket upgrade of the
// realtime path is handed over with its bytes still unread.

#include "http/api_request.h"
#include "request_reader.h"

#include <QObject>
#include <QTimer>

class QSslSocket;

namespace kestalunid::devserver {

class HttpFront;

class HttpConnection : public QObject {
    Q_OBJECT
public:
    HttpConnection(QSslSocket *socket, HttpFront &front);

    QSslSocket *socket() const { return m_socket; }
    // Writes the answer to the request handed to the front; reads the next one after it
    // unless `keepAlive` is false or the server is stopping.
    void respond(const ApiResponse &response, bool keepAlive);
    // A request is being read or answered.
    bool inFlight() const;
    // The server stops: close now when idle, otherwise after the answer in flight.
    void stop();

private:
    enum class State { Head, Body, Answering, Draining, Closing };

    void onReadyRead();
    bool readHead();
    bool readBody();
    bool readChunked();
    void refuse(const ApiResponse &response, qint64 unreadBody);
    void closeConnection();
    void expect(State state);

    QSslSocket *m_socket;
    HttpFront &m_front;
    QTimer m_timer;
    State m_state = State::Head;
    ApiRequest m_request;
    bool m_chunked = false;
    ChunkedBodyReader m_chunks;
    qint64 m_remaining = 0;        // body bytes still to read; bytes to discard while draining
    qsizetype m_bodyLimit = 0;
    bool m_stopping = false;
};

} // namespace kestalunid::devserver
