#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QTimer>
#include <chrono>

namespace kestalunid {

// Aborts a reply that takes too long: either the rest of the answer once its head has
// arrived, or the whole exchange from the start. `expired()` tells an abort by the deadline
// from other failures.
class ReplyDeadline : public QObject {
public:
    enum class From { Head, Start };

    ReplyDeadline(QNetworkReply *reply, std::chrono::milliseconds limit, From from) : QObject(reply)
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(limit);
        connect(&m_timer, &QTimer::timeout, reply, [this, reply] {
            m_expired = true;
            reply->abort();
        });
        if (from == From::Start) {
            m_timer.start();
        } else {
            connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
                if (!m_timer.isActive() && !m_expired)
                    m_timer.start();
            });
        }
    }
    bool expired() const { return m_expired; }

private:
    QTimer m_timer;
    bool m_expired = false;
};

// With a status line, Qt still reports an error status as a network error (400 as an
// invalid protocol operation, 404 as content not found, 5xx as server errors). Those are
// answers; connection, TLS, proxy, cancelled and unparsable replies are not.
inline bool isTransportError(QNetworkReply::NetworkError error)
{
    return (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        || error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
}

// True when the reply carries a complete HTTP answer (any status).
inline bool hasAnswer(const QNetworkReply *reply, const ReplyDeadline *deadline)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() && !deadline->expired()
        && !isTransportError(reply->error());
}

} // namespace kestalunid
