/*
 * Drives a connection as a state machine: Head, Body, Answering and back to Head, with Draining
 * and Closing as the ways out. onReadyRead runs the reader of the current state until more bytes
 * are needed; a complete request goes to HttpFront::serve, and respond() writes the answer and
 * turns to the next request. State changes pass through expect(), which also sets the single
 * timer, whose expiry aborts the socket.
 */
#include "http_connection.h"

#include "http_front.h"
#include "request_reader.h"
#include "tls_listener.h"

#include <QSslSocket>
#include <QUrl>
#include <algorithm>
#include <limits>

namespace kestalunid::devserver {

namespace {

constexpr qsizetype kMaxHeadBytes = 32 * 1024;
// A refused body longer than this is not waited for: the connection closes at the deadline.
constexpr qint64 kMaxDrainBytes = 256 * 1024 * 1024;

ApiResponse badRequest()
{
    return ApiResponse::error(400, QStringLiteral("Некорректный запрос."));
}

void writeAnswer(QTcpSocket *socket, const ApiResponse &response, bool keepAlive)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    // A 204 has no body, so it carries no content headers either.
    if (response.status != 204) {
        head += "Content-Type: " + response.contentType + "\r\n";
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    }
    head += "Cache-Control: no-store\r\n";
    if (!keepAlive)
        head += "Connection: close\r\n";
    head += "\r\n";
    if (response.status != 204 && !response.body.isEmpty()) {
        // A small answer goes out in one write; from 65536 bytes on, the copy needed to join head
        // and body is avoided.
        if (response.body.size() < 64 * 1024)
            socket->write(head + response.body);
        else {
            socket->write(head);
            socket->write(response.body);
        }
    } else {
        socket->write(head);
    }
}

} // namespace

// The socket is the QObject parent, so the connection ends with it.
HttpConnection::HttpConnection(QSslSocket *socket, HttpFront &front) : QObject(socket), m_socket(socket), m_front(front)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Silent since the last answer, or a request (or a refused body) that stopped coming.
        m_socket->abort();
    });
    connect(m_socket, &QIODevice::readyRead, this, &HttpConnection::onReadyRead);
    connect(m_socket, &QIODevice::bytesWritten, this, [this] { m_front.listener().touch(m_socket); });
    expect(State::Head);
    // Bytes that came before the signal was connected will not announce themselves. The call is
    // queued so that the front can register this connection before a request is served.
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::onReadyRead, Qt::QueuedConnection);
}

bool HttpConnection::inFlight() const
{
    // Unread bytes in Head count as a request already begun, which stop() must let finish.
    return m_state == State::Body || m_state == State::Answering || (m_state == State::Head && m_socket->bytesAvailable() > 0);
}

void HttpConnection::stop()
{
    m_stopping = true;
    if (!inFlight() && m_state != State::Closing)
        closeConnection();
}

void HttpConnection::expect(State state)
{
    m_state = state;
    const ConnectionLimits &limits = m_front.limits();
    switch (state) {
    case State::Head:
        m_front.listener().setUse(m_socket, TlsListener::Use::Waiting);
        // Buffered bytes mean a request has begun and must keep moving; an empty buffer is a
        // client resting between requests.
        m_timer.start(m_socket->bytesAvailable() > 0 ? limits.stalled : limits.idle);
        break;
    case State::Body:
    case State::Draining:
        m_timer.start(limits.stalled);
        break;
    case State::Answering:
        m_front.listener().setUse(m_socket, TlsListener::Use::Answering);
        // While the server works the client owes nothing, so no clock runs.
        m_timer.stop();
        break;
    case State::Closing:
        m_timer.start(limits.stalled); // the answer must drain to the client by then
        break;
    }
}

void HttpConnection::onReadyRead()
{
    m_front.listener().touch(m_socket);
    // A reader that returns true has changed the state, and the next turn handles it with what is
    // already buffered. A GET without a body depends on this: no further data would wake
    // readBody().
    for (;;) {
        switch (m_state) {
        case State::Head:
            if (!readHead())
                return;
            break;
        case State::Body:
            if (!readBody())
                return;
            break;
        case State::Draining: {
            // Of a body of known length, progress restarts the clock; otherwise the deadline stands.
            const qint64 available = m_socket->bytesAvailable();
            // skip() may return -1, hence the floor of 0. With 1000 bytes remaining and 1500
            // available, 1000 are dropped and the connection closes.
            const qint64 skipped = std::max<qint64>(m_socket->skip(m_remaining >= 0 ? std::min(m_remaining, available) : available), 0);
            if (m_remaining < 0)
                return;
            m_remaining -= skipped;
            if (m_remaining == 0)
                closeConnection();
            else if (skipped > 0)
                m_timer.start(m_front.limits().stalled);
            return;
        }
        case State::Answering:
        case State::Closing:
            return; // what follows waits for the answer (or goes with the connection)
        }
    }
}

bool HttpConnection::readHead()
{
    while (m_socket->peek(2) == "\r\n") // blank lines between requests
        m_socket->skip(2);
    const qint64 available = m_socket->bytesAvailable();
    if (available <= 0)
        return false;
    m_timer.start(m_front.limits().stalled);
    // Peeked, not read: an incomplete head stays buffered for the next attempt, and an upgrade
    // request must reach the WebSocket untouched.
    const QByteArray peeked = m_socket->peek(std::min<qint64>(available, kMaxHeadBytes));
    const qsizetype end = peeked.indexOf("\r\n\r\n");
    if (end < 0) {
        // Without a blank line in the first 32768 bytes the head is refused. The -1 says that the
        // length of what follows is unknown.
        if (peeked.size() >= kMaxHeadBytes)
            refuse(ApiResponse::error(431, QStringLiteral("Слишком большой заголовок запроса.")), -1);
        return false; // the rest of the head is still coming
    }
    auto request = parseRequestHead(peeked.left(end));
    if (!request) {
        refuse(badRequest(), -1);
        return false;
    }
    m_request = std::move(*request);
    m_request.client = m_socket->peerAddress().toString();
    // Fills in the path segments that the upgrade test and the body limit look at.
    m_front.prepare(m_request);
    if (m_front.isRealtimeUpgrade(m_request)) {
        m_timer.stop();
        // Cut before the hand-over, or onReadyRead would compete with the WebSocket for its bytes.
        // Deletion is deferred because this object's own method is still running.
        m_socket->disconnect(this);
        m_front.upgrade(m_socket);
        deleteLater();
        return false;
    }
    // The 4 is the blank-line terminator: for a head of 200 bytes, 204 are skipped and the body
    // comes next.
    m_socket->skip(end + 4);

    const QByteArray encoding = m_request.headers.value("transfer-encoding").toLower();
    const QByteArray announced = m_request.headers.value("content-length");
    m_chunked = encoding == "chunked";
    // The body must have one clear end: "gzip, chunked" is refused, and so is chunked together
    // with a Content-Length.
    if ((!encoding.isEmpty() && !m_chunked) || (m_chunked && !announced.isEmpty())) {
        refuse(badRequest(), -1);
        return false;
    }
    m_bodyLimit = m_front.bodyLimit(m_request);
    m_remaining = 0;
    m_chunks = ChunkedBodyReader();
    if (!announced.isEmpty()) {
        bool huge = false;
        const auto length = contentLength(announced, &huge);
        if (!length) {
            refuse(badRequest(), -1);
            return false;
        }
        if (huge || *length > m_bodyLimit) {
            refuse(m_front.tooLarge(m_request), huge ? -1 : *length);
            return false;
        }
        m_remaining = *length;
    }
    // Sent only after the length checks, so a client that asks first gets the refusal instead of
    // sending a body in vain.
    if ((m_chunked || m_remaining > 0) && m_request.headers.value("expect").toLower() == "100-continue")
        m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    expect(State::Body);
    return true;
}

bool HttpConnection::readBody()
{
    if (m_chunked) {
        if (!readChunked())
            return false;
    } else if (m_remaining > 0) {
        const QByteArray part = m_socket->read(std::min(m_remaining, m_socket->bytesAvailable()));
        m_request.body += part;
        m_remaining -= part.size();
        if (m_remaining > 0) {
            // Only bytes that arrived extend the deadline; an empty read leaves it standing.
            if (!part.isEmpty())
                m_timer.start(m_front.limits().stalled);
            return false;
        }
    }
    // The state must change before serve(), which may answer at once: respond() ignores calls in
    // any other state.
    expect(State::Answering);
    m_front.serve(*this, m_request);
    return false; // respond() goes on reading
}

bool HttpConnection::readChunked()
{
    // Progress is measured in decoded body bytes, so chunk framing alone does not restart the
    // clock.
    const qsizetype before = m_request.body.size();
    switch (m_chunks.read(*m_socket, m_request.body, m_bodyLimit)) {
    case ChunkedBodyReader::Step::Done:
        return true;
    case ChunkedBodyReader::Step::Bad:
        refuse(badRequest(), -1);
        return false;
    case ChunkedBodyReader::Step::TooLarge:
        refuse(m_front.tooLarge(m_request), -1);
        return false;
    case ChunkedBodyReader::Step::More:
        break;
    }
    // Waiting for more: progress restarts the clock.
    if (m_request.body.size() > before)
        m_timer.start(m_front.limits().stalled);
    return false;
}

void HttpConnection::refuse(const ApiResponse &response, qint64 unreadBody)
{
    // The answer to this connection's last request is already written; a second one would corrupt
    // the stream.
    if (m_state == State::Draining || m_state == State::Closing)
        return;
    writeAnswer(m_socket, response, false);
    // The client may still be sending what was refused: it is read and dropped (never kept)
    // until its announced end, so that the client sees the answer rather than a reset.
    m_request = ApiRequest();
    // A body of 100 MiB is drained to its end; one of 300 MiB exceeds the bound, becomes -1 and is
    // read only until the deadline.
    m_remaining = unreadBody > kMaxDrainBytes ? -1 : unreadBody;
    if (m_remaining == 0) {
        closeConnection();
        return;
    }
    expect(State::Draining);
}

void HttpConnection::respond(const ApiResponse &response, bool keepAlive)
{
    if (m_state != State::Answering)
        return;
    keepAlive = keepAlive && !m_stopping;
    writeAnswer(m_socket, response, keepAlive);
    // serve() holds a reference to this same object, so the request must not be read there after
    // responding.
    m_request = ApiRequest();
    if (!keepAlive) {
        closeConnection();
        return;
    }
    expect(State::Head);
    // A request that is already buffered raises no new signal. Queuing the call avoids recursion,
    // since respond() may be running inside readBody().
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::onReadyRead, Qt::QueuedConnection);
}

void HttpConnection::closeConnection()
{
    // disconnectFromHost() first lets pending output drain, and the timer set here bounds that
    // wait.
    expect(State::Closing);
    m_socket->disconnectFromHost();
}

} // namespace kestalunid::devserver
