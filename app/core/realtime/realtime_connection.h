#pragma once

// One realtime socket: opens a WebSocket within a time limit, hands on text frames and
// reports its end exactly once (an error, the server closing it, a failed or late open), and
// the end of its open attempt exactly once too. Text frames are handed on in the order they
// came, a slice of a few milliseconds per turn of the event loop; those that came before the
// end are all handed on before `ended`.

#include <QAbstractSocket>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <chrono>
#include <optional>

namespace kestalunid {

class RealtimeConnection : public QObject {
    Q_OBJECT
public:
    // `limit` bounds the time from `open` until `settle` (the server's "ready").
    RealtimeConnection(std::chrono::milliseconds limit, QObject *parent = nullptr);
    ~RealtimeConnection() override;

    void open(const QUrl &url);
    // The channel is usable: the limit no longer applies.
    void settle();
    bool isOpen() const { return m_opened && !m_ended; }
    bool hasEnded() const { return m_ended; }
    // The socket was open at some point (the server then had the chance to refuse the token).
    bool wasOpened() const { return m_opened; }
    bool sendText(const QString &text);
    // Closes the sending side and waits (boundedly) until the socket has gone; no `ended`.
    QCoro::Task<void> close();

Q_SIGNALS:
    void opened();
    void textFrame(const QString &frame);
    void ended();
    // The open attempt is over: the socket opened or ended, or the connection was closed or is
    // being deleted before either (a wait for the attempt always ends).
    void attemptOver();

private:
    void finish();
    // Bounds how much the socket reads per turn (lifted while a larger frame comes in).
    void boundReads();
    // Hands on waiting frames, for at most `slice` when given, and asks for another turn when
    // some are left; false when this connection was deleted meanwhile.
    bool handOn(std::optional<std::chrono::milliseconds> slice);
    void endAttempt();

    QWebSocket m_socket;
    QTimer m_limit;
    QTimer m_handOn;
    QQueue<QString> m_pending;
    QPointer<QAbstractSocket> m_transport;
    bool m_opened = false;
    bool m_ended = false;
    bool m_closing = false;
    bool m_attemptOver = false;
};

} // namespace kestalunid
