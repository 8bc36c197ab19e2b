/*
 * Signs in a new device through one qr_logins row that two devices use in turn. The new device
 * calls start and receives an id, a secret and a qrValue holding both, then asks claim for the
 * outcome. A signed-in device sends the same pair to inspect and approve, and approve records its
 * user in the row. The next claim turns that approval into a session through createSession.
 * Nothing is kept in memory between calls, and findLogin checks the pair and the lifetime for each
 * step after start.
 */
#include "auth/auth_routes.h"
#include "auth/token_service.h"

#include <QUrlQuery>

namespace kestalunid::devserver {

namespace {

// In microseconds, like the stored times: 5 * 60 * 1000000 = 300000000, five minutes.
constexpr std::int64_t kQrLifetime = 5 * 60 * std::int64_t(1000000);

struct QrLogin {
    QString id;
    QString deviceName;
    QString platform;
    std::int64_t expiresAt = 0;
    std::optional<QString> approvedBy;
    bool claimed = false;
};

// The login of {"id", "secret"}; an unknown id and a wrong secret look the same.
QrLogin findLogin(Call &call)
{
    const Json &body = call.body();
    const QString id = requireText(body, "id");
    const QString secret = requireText(body, "secret");
    auto row = call.services.db.one("SELECT id, secret_hash, device_name, platform, expires_at, approved_by, claimed_at"
                                    " FROM qr_logins WHERE id = ?",
                                    {id});
    // The table holds only the hash, so the sent secret is hashed exactly as in start before the
    // comparison.
    if (!row || row->text(1) != QString::fromLatin1(sha256Hex(secret.toUtf8())))
        notFound(QStringLiteral("Вход по QR-коду не найден. Создайте новый QR-код."));
    QrLogin login{row->text(0), row->text(2), row->text(3), row->integer(4), row->optText(5), !row->isNull(6)};
    // Checked after the secret, so only a caller who knows it learns that the login was used or
    // ran out.
    if (login.claimed || login.expiresAt <= nowMicros())
        fail(410, QStringLiteral("QR-код устарел. Создайте новый."));
    return login;
}

ApiResponse start(Call &call)
{
    const Json &body = call.body();
    QString name = QStringLiteral("Устройство");
    QString platform;
    // A missing or null device keeps the default name and an empty platform; any other value that
    // is not an object is a 400.
    if (auto it = body.find("device"); it != body.end() && !it->is_null()) {
        if (!it->is_object())
            fail(400, QStringLiteral("Поле «device» должно быть объектом."));
        name = optionalText(*it, "name").value_or(name).left(100);
        platform = optionalText(*it, "platform").value_or(QString()).left(40);
    }
    const QString id = newId("qr_");
    const QString secret = randomToken(24);
    const std::int64_t now = nowMicros();
    // The plain secret is never stored, so this answer is the only place to get it. claim later
    // relies on claimed_at still being NULL.
    call.services.db.exec("INSERT INTO qr_logins (id, secret_hash, device_name, platform, created_at, expires_at)"
                          " VALUES (?, ?, ?, ?, ?, ?)",
                          {id, QString::fromLatin1(sha256Hex(secret.toUtf8())), name, platform, qint64(now),
                           qint64(now + kQrLifetime)});
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("id"), id);
    query.addQueryItem(QStringLiteral("secret"), secret);
    Json answer = Json::object();
    answer["id"] = str(id);
    answer["secret"] = str(secret);
    answer["qrValue"] = str(QStringLiteral("kestalunid://device-login?") + query.toString(QUrl::FullyEncoded));
    answer["expiresAt"] = str(isoTime(now + kQrLifetime));
    return ApiResponse::json(answer);
}

ApiResponse claim(Call &call)
{
    const QrLogin login = findLogin(call);
    Json answer = Json::object();
    // Waiting for approval is a normal answer and changes nothing, so the device may ask again
    // until the login expires.
    if (!login.approvedBy) {
        answer["approved"] = false;
        return ApiResponse::json(answer);
    }
    Services &s = call.services;
    // The condition on claimed_at settles a race: of two claims that both passed findLogin, one
    // changes a row and the other changes none and gets 410. It has to run before createSession,
    // or one approval could open two sessions.
    if (s.db.exec("UPDATE qr_logins SET claimed_at = ? WHERE id = ? AND claimed_at IS NULL", {qint64(nowMicros()), login.id}) != 1)
        fail(410, QStringLiteral("QR-код устарел. Создайте новый."));
    const IssuedTokens tokens = createSession(s, *login.approvedBy, login.deviceName, login.platform);
    answer["approved"] = true;
    const Json granted = tokenAnswer(s, tokens);
    for (auto it = granted.begin(); it != granted.end(); ++it)
        answer[it.key()] = it.value();
    return ApiResponse::json(answer);
}

ApiResponse inspect(Call &call)
{
    call.session();
    const QrLogin login = findLogin(call);
    Json answer = Json::object();
    answer["deviceName"] = str(login.deviceName);
    answer["platform"] = str(login.platform);
    answer["expiresAt"] = str(isoTime(login.expiresAt));
    return ApiResponse::json(answer);
}

ApiResponse approve(Call &call)
{
    const QString userId = call.userId();
    const QrLogin login = findLogin(call);
    // The same user may approve again, which rewrites the same value; another account gets 409.
    // The session itself is made later, in claim.
    if (login.approvedBy && *login.approvedBy != userId)
        fail(409, QStringLiteral("Этот вход уже подтверждён другим аккаунтом."));
    call.services.db.exec("UPDATE qr_logins SET approved_by = ? WHERE id = ?", {userId, login.id});
    return ApiResponse::ok();
}

} // namespace

void registerQrLoginRoutes(Router &router)
{
    router.add("POST", QStringLiteral("/auth/qr/start"), start);
    router.add("POST", QStringLiteral("/auth/qr/claim"), claim);
    router.add("POST", QStringLiteral("/auth/qr/inspect"), inspect);
    router.add("POST", QStringLiteral("/auth/qr/approve"), approve);
}

} // namespace kestalunid::devserver
