#pragma once

// One realtime socket: opens a WebSocket within a time limit, hands on text frames and
// reports its end exactly once (an error, the server closing it, a failed or late open), and
// the end of its open attempt exactly once too.

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <chrono>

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
    void endAttempt();

    QWebSocket m_socket;
    QTimer m_limit;
    bool m_opened = false;
    bool m_ended = false;
    bool m_closing = false;
    bool m_attemptOver = false;
};

} // namespace kestalunid
