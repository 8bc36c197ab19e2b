/*
 * Fetches the manifest with one GET and hands its status and body to readUpdateManifest. check()
 * is a coroutine: what it needs from the object is read before the wait, and after it the lifetime
 * token is consulted before the reply is touched. Failures reach the caller as ApiFailure where
 * the task is awaited.
 */
#include "app_update_service.h"

#include "base/api/api_failure.h"
#include "base/api/reply_deadline.h"
#include "base/api/reply_end.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace kestalunid::messenger {

AppUpdateService::AppUpdateService(QUrl manifestUrl, QObject *parent)
    : QObject(parent)
    , m_manifestUrl(std::move(manifestUrl))
    , m_http(new QNetworkAccessManager(this))
{
}

AppUpdateService::~AppUpdateService()
{
    m_lifetime.end();
}

QCoro::Task<std::optional<AppUpdateInfo>> AppUpdateService::check()
{
    if (!isSecureLink(m_manifestUrl))
        throw ApiFailure(ApiFailure::insecureTransportText());
    // Copied because the setters may run during the wait; the answer is judged by the values the
    // request began with.
    const qint64 installed = m_installedBuild;
    const QString platform = m_platformKey;

    QNetworkRequest request(m_manifestUrl);
    request.setRawHeader("Accept", "application/json");
    QNetworkReply *reply = m_http->get(request);
    const auto *deadline = new ReplyDeadline(reply, m_timeLimit, ReplyDeadline::From::Start);
    const LifetimeToken owner = m_lifetime.token();
    co_await replyEnded(reply);
    co_await owner.checkpoint();
    reply->deleteLater();
    // Tested before hasAnswer so that a time-out gets its own message. deleteLater only schedules
    // the deletion, so the reply is still readable below.
    if (deadline->expired())
        throw ApiFailure(QStringLiteral("Сервер обновлений не ответил вовремя."));
    if (!hasAnswer(reply, deadline))
        throw ApiFailure(ApiFailure::connectionText());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    co_return readUpdateManifest(installed, status, reply->readAll(), platform);
}

} // namespace kestalunid::messenger
