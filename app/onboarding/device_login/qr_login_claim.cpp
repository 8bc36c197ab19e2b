/*
 * Sends the id and secret of a QR login to the server and, when the answer approves it, passes
 * that same answer on to finish the sign-in.
 */
#include "qr_login_claim.h"

#include "core/app_state.h"

#include <QSysInfo>

namespace kestalunid::onboarding {

namespace {

Json claimBody(const QString &id, const QString &secret)
{
    Json body = Json::object();
    body["id"] = id.toStdString();
    body["secret"] = secret.toStdString();
    return body;
}

bool approved(const Json &answer)
{
    if (!answer.is_object())
        return false;
    const auto it = answer.find("approved");
    // The type is tested before the value is read, so the string "true" or the number 1 counts as
    // not approved.
    return it != answer.end() && it->is_boolean() && it->get<bool>();
}

} // namespace

QString devicePlatform()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("linux");
#else
    return QSysInfo::productType();
#endif
}

// The strings are taken by value so that the coroutine owns them while suspended; `state` is only
// referenced and must outlive the task.
QCoro::Task<bool> claimQrLogin(AppState &state, QString id, QString secret)
{
    const Json body = claimBody(id, secret);
    const Json answer = co_await state.request(QStringLiteral("POST"), QStringLiteral("/auth/qr/claim"), body);
    if (!approved(answer))
        co_return false;
    co_await state.completeQrLogin(answer);
    co_return true;
}

} // namespace kestalunid::onboarding
