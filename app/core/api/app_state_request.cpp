// AppState: the REST envelope and the token pair.

#include "../app_state.h"
#include "base/async/shared_operation.h"
#include "base/api/reply_deadline.h"
#include "base/api/reply_end.h"
#include "platform/stores/secure_store.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace kestalunid {

namespace {

// Sends REST calls over https with the current access token and turns each answer into JSON or an
// ApiFailure. A call goes through request() to sendOnce(), which makes a single exchange and
// returns any HTTP status as data. A 401 leads through renewTokensSince() and renewTokensShared()
// to rotate(), whose answer tokens() puts into the members that sendOnce() reads, and then the
// call is sent once more. Every resumption after a network wait first checks that this state still
// exists.
const QString kRefreshPath = QStringLiteral("/auth/refresh");

// The server's own text for a refused answer, else the text of its status.
ApiFailure failureOf(int status, const Json &value)
{
    if (value.is_object()) {
        // A message that is not text, such as a list of errors, falls through to the status text.
        const auto message = value.find("message");
        if (message != value.end() && message->is_string())
            return ApiFailure(QString::fromStdString(message->get<std::string>()));
    }
    return ApiFailure(ApiFailure::statusText(status));
}

} // namespace

// Runs before the request is built, so a refused address throws before the bearer token is
// attached to anything.
void AppState::_requireSecureTransport(const QUrl &url)
{
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        throw ApiFailure(ApiFailure::insecureTransportText());
}

QMap<QString, QString> AppState::mediaHeaders() const
{
    QMap<QString, QString> headers;
    if (m_accessToken)
        headers.insert(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *m_accessToken);
    return headers;
}

QCoro::Task<AppState::HttpAnswer> AppState::sendOnce(QString method, QString path, std::optional<Json> body)
{
    const QUrl url(m_config.apiBaseUrl + path);
    _requireSecureTransport(url);

    QNetworkRequest networkRequest(url);
    networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (m_accessToken)
        networkRequest.setRawHeader("Authorization", "Bearer " + m_accessToken->toUtf8());

    QNetworkReply *reply = body ? m_http->sendCustomRequest(networkRequest, method.toLatin1(), dumpJson(*body))
                                : m_http->sendCustomRequest(networkRequest, method.toLatin1());
    const auto *deadline = new ReplyDeadline(reply, m_config.bodyTimeout, ReplyDeadline::From::Head);
    // An answer past the limit (by its announced length or by what has come) is cut off.
    auto oversized = std::make_shared<bool>(false);
    const qint64 limit = m_config.maxAnswerBytes;
    // With the default limit of 100663296 bytes, an announced length of 100663297 aborts at the
    // first progress report. An unannounced length arrives as -1, and then only the received count
    // can pass the limit.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, oversized, limit](qint64 received, qint64 total) {
        if (!*oversized && (received > limit || total > limit)) {
            *oversized = true;
            // The flag is already set here, so the waiting coroutine reports an oversized answer
            // and not a lost connection.
            reply->abort();
        }
    });
    const LifetimeToken owner = m_lifetime.token();
    co_await replyEnded(reply);
    co_await owner.checkpoint();
    reply->deleteLater();
    if (*oversized)
        throw ApiFailure(ApiFailure::oversizedAnswerText());
    if (!hasAnswer(reply, deadline))
        throw ApiFailure(ApiFailure::connectionText());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A body that is not JSON becomes null, so its status still decides between success and
    // failure.
    co_return HttpAnswer{status, parseJson(reply->readAll()).value_or(Json(nullptr))};
}

QCoro::Task<Json> AppState::request(QString method, QString path, std::optional<Json> body, bool allowRenewal)
{
    // Copied before the wait, because another request may replace the token while this one is on
    // its way.
    const std::optional<QString> sentWith = m_accessToken;
    const HttpAnswer answer = co_await sendOnce(method, path, body);

    if (answer.status == 401 && allowRenewal && m_refreshToken && path != kRefreshPath) {
        co_await renewTokensSince(sentWith);
        // Renewal is now off, so a second 401 ends as an ordinary failure and cannot loop.
        co_return co_await request(method, path, body, false);
    }

    if (answer.status >= 200 && answer.status <= 299)
        co_return answer.value;
    if (answer.value.is_object()) {
        const auto message = answer.value.find("message");
        if (message != answer.value.end() && message->is_string())
            throw ApiFailure(fromStd(message->get<std::string>()));
    }
    throw ApiFailure(ApiFailure::statusText(answer.status));
}

QCoro::Task<void> AppState::renewTokensShared()
{
    if (!m_rotation)
        m_rotation = SharedOperation::start(rotate());
    // This copy keeps the operation alive and identifies it after the wait.
    const auto rotation = m_rotation;
    const LifetimeToken owner = m_lifetime.token();
    std::exception_ptr failure;
    // co_await is not allowed inside a catch block, so the failure is kept until the checkpoint
    // has passed.
    try {
        co_await rotation->wait();
    } catch (...) {
        failure = std::current_exception();
    }
    // The renewal's end comes through the event loop, and this state may have gone meanwhile.
    co_await owner.checkpoint();
    // Another waiter may have cleared the member and started a newer renewal, which must stay.
    if (m_rotation == rotation)
        m_rotation.reset();
    if (failure)
        std::rethrow_exception(failure);
}

// If two requests sent with T1 both get 401 and the first brings T2, the second sees T2 differ
// from T1 and resends without renewing.
QCoro::Task<void> AppState::renewTokensSince(std::optional<QString> sentWith)
{
    // A renewal that ended while this request was on its way already brought a new token.
    if (m_accessToken && m_accessToken != sentWith)
        co_return;
    co_await renewTokensShared();
}

// Uses sendOnce() directly, since request() could wait on the very renewal that is running.
QCoro::Task<void> AppState::rotate()
{
    Json body;
    body["refreshToken"] = toStd(m_refreshToken.value_or(QString()));
    const HttpAnswer answer = co_await sendOnce(QStringLiteral("POST"), kRefreshPath, body);
    if (answer.status == 401) {
        // The session was ended (from another device, or it ran out): it is over here too.
        // Without tokens nothing asks for a renewal again, and the root shows sign-in.
        m_refreshToken.reset();
        m_accessToken.reset();
        co_await logout();
        throw failureOf(answer.status, answer.value);
    }
    // Other failures, such as a 500, keep both tokens, so a later request can try again.
    if (answer.status < 200 || answer.status > 299)
        throw failureOf(answer.status, answer.value);
    json::requireObject(answer.value, "ответ на обновление сессии");
    co_await tokens(answer.value);
}

QCoro::Task<void> AppState::tokens(Json answer)
{
    const QString access = json::requireText(answer, "accessToken");
    const QString refresh = json::requireText(answer, "refreshToken");
    // Both texts are read before either member changes, so an incomplete answer leaves the old
    // pair whole. Memory is updated before the store is awaited, so requests sent meanwhile
    // already carry the new token.
    m_accessToken = access;
    m_refreshToken = refresh;
    co_await _writeSecureValue(QStringLiteral("refreshToken"), refresh);
}

QCoro::Task<void> AppState::_writeSecureValue(QString key, QString value)
{
    co_await m_services.secureStore->write(std::move(key), std::move(value));
}

} // namespace kestalunid
