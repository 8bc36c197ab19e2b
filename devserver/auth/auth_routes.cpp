/*
 * Handles sign-in by email code, token refresh, logout, the list of open sessions and push device
 * registration for the development server. A code request leaves one row in email_codes, and
 * verification checks that row, removes it, finds or creates the user and answers with the tokens
 * of a new session. Handlers keep no state of their own: what must last lives in the database and
 * the rate limiters reached through the call's services. Refusals leave a handler early through
 * fail() and its relatives, so the lines after a check rely on it having passed.
 */
#include "auth_routes.h"

#include "auth/token_service.h"
#include "hooks/test_hooks.h"
#include "users/user_views.h"

#include <QRegularExpression>

namespace kestalunid::devserver {

namespace {

// Times are in microseconds, as nowMicros() gives them: a code lives 600 s and a new one can be
// asked for after 60 s.
constexpr std::int64_t kSecond = 1000000;
constexpr std::int64_t kCodeLifetime = 10 * 60 * kSecond;
constexpr std::int64_t kResendAfter = 60 * kSecond;
// Counts wrong codes. After five, the sixth try is refused even if its code is right.
constexpr int kMaxAttempts = 5;

// Trims and lowercases, so differently typed forms of one address share a row, a limit and an
// account. The shape check asks for a single "@", no white space and a dot inside the domain part;
// it does not prove the address exists.
QString normalisedEmail(const Json &body)
{
    const QString email = requireText(body, "email").trimmed().toLower();
    static const QRegularExpression shape(QStringLiteral(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)"));
    if (email.size() > 254 || !shape.match(email).hasMatch())
        fail(400, QStringLiteral("Некорректный адрес email."));
    return email;
}

// The address is part of the hashed text, so equal codes for two addresses give different hashes.
// Both request and verification must pass the normalised address, or a right code would not match.
QString codeHash(const QString &email, const QString &code)
{
    return QString::fromLatin1(sha256Hex((email + QLatin1Char(':') + code).toUtf8()));
}

struct Device {
    QString name;
    QString platform;
};

// A missing or null "device" is accepted and gets the default name and an empty platform; any
// other non-object is a 400. Long values are cut to 100 and 40 characters, not refused.
Device deviceOf(const Json &body)
{
    Device device{QStringLiteral("Устройство"), QString()};
    auto it = body.find("device");
    if (it == body.end() || it->is_null())
        return device;
    if (!it->is_object())
        fail(400, QStringLiteral("Поле «device» должно быть объектом."));
    device.name = optionalText(*it, "name").value_or(device.name).left(100);
    device.platform = optionalText(*it, "platform").value_or(QString()).left(40);
    return device;
}

// 429 with the whole seconds of `wait` in the message (where "%1" stands) and in "retryAfterSeconds".
[[noreturn]] void refuseFor(std::int64_t wait, const QString &message)
{
    // Rounds up, so a client that waits the stated time is not early: 59,200,000 µs becomes 60 s,
    // and a wait of 1 µs becomes 1 s, never 0.
    const std::int64_t seconds = (wait + kSecond - 1) / kSecond;
    Json extra = Json::object();
    extra["retryAfterSeconds"] = seconds;
    throw HttpError(429, message.arg(seconds), extra);
}

ApiResponse requestCode(Call &call)
{
    Services &s = call.services;
    const QString email = normalisedEmail(call.body());
    const std::int64_t now = nowMicros();
    // The resend wait holds whether the code was used up by wrong attempts or is still open.
    if (auto row = s.db.one("SELECT sent_at FROM email_codes WHERE email = ?", {email})) {
        // A code sent 20 s ago leaves 40 s to wait; at exactly 60 s the result is 0 and the
        // request goes on.
        if (const std::int64_t wait = row->integer(0) + kResendAfter - now; wait > 0)
            refuseFor(wait, QStringLiteral("Код уже отправлен. Повторите через %1 с."));
    }
    if (const std::int64_t wait = s.codesPerEmail.wait(email, now); wait > 0)
        refuseFor(wait, QStringLiteral("Слишком много запросов кода для этого адреса. Повторите через %1 с."));
    if (const std::int64_t wait = s.codesPerClient.wait(call.request.client, now); wait > 0)
        refuseFor(wait, QStringLiteral("Слишком много запросов кода. Повторите через %1 с."));
    // Counted only after both limits have let the request through, so a refused request uses up
    // neither allowance.
    s.codesPerEmail.count(email, now);
    s.codesPerClient.count(call.request.client, now);
    const QString code = sixDigitCode();
    // Replacing the row makes the previous code invalid and sets the wrong attempts back to 0.
    // Only the hash is stored.
    s.db.exec("INSERT OR REPLACE INTO email_codes (email, code_hash, expires_at, attempts, sent_at) VALUES (?, ?, ?, 0, ?)",
              {email, codeHash(email, code), qint64(now + kCodeLifetime), qint64(now)});
    // A development server has no mail: the code goes to the console, on purpose.
    s.say(QStringLiteral("Код входа для %1: %2 (сервер разработки выводит коды в консоль намеренно)").arg(email, code));
    if (s.hooks)
        s.hooks->rememberCode(email, code);
    Json answer = Json::object();
    answer["ok"] = true;
    answer["retryAfterSeconds"] = kResendAfter / kSecond;
    answer["expiresInSeconds"] = kCodeLifetime / kSecond;
    return ApiResponse::json(answer);
}

// Finds the account or creates it on first sign-in; a suspended one is refused. Admin rights are
// decided only at creation, so adding an address to adminEmails later does not change an existing
// user.
QString userForEmail(Services &s, const QString &email, bool *created)
{
    if (auto row = s.db.one("SELECT id, suspended_at FROM users WHERE email = ?", {email})) {
        if (!row->isNull(1))
            forbidden(QStringLiteral("Аккаунт заблокирован администратором."));
        *created = false;
        return row->text(0);
    }
    const QString id = newId("u_");
    const bool admin = s.options.adminEmails.contains(email, Qt::CaseInsensitive);
    s.db.exec("INSERT INTO users (id, email, is_admin, created_at) VALUES (?, ?, ?, ?)",
              {id, email, admin ? 1 : 0, qint64(nowMicros())});
    *created = true;
    return id;
}

ApiResponse verifyCode(Call &call)
{
    Services &s = call.services;
    const Json &body = call.body();
    const QString email = normalisedEmail(body);
    const QString code = requireText(body, "code").trimmed();
    // Read before the code is checked, so a malformed device is refused without costing an attempt
    // or using up the code.
    const Device device = deviceOf(body);
    auto row = s.db.one("SELECT code_hash, expires_at, attempts FROM email_codes WHERE email = ?", {email});
    if (!row)
        fail(400, QStringLiteral("Код не запрашивался или уже использован. Запросите новый код."));
    // A code is expired from the very microsecond of expires_at. The row is deleted, so the next
    // try is told that no code was requested.
    if (row->integer(1) <= nowMicros()) {
        s.db.exec("DELETE FROM email_codes WHERE email = ?", {email});
        fail(400, QStringLiteral("Срок действия кода истёк. Запросите новый код."));
    }
    // A used-up code stays (unusable) until a new one replaces it, and with it its resend wait.
    if (row->integer(2) >= kMaxAttempts)
        fail(429, QStringLiteral("Слишком много попыток. Запросите новый код."));
    if (codeHash(email, code) != row->text(0)) {
        s.db.exec("UPDATE email_codes SET attempts = attempts + 1 WHERE email = ?", {email});
        fail(400, QStringLiteral("Неверный код."));
    }
    // Removed before the session is created, so one code opens one session.
    s.db.exec("DELETE FROM email_codes WHERE email = ?", {email});
    bool created = false;
    const QString userId = userForEmail(s, email, &created);
    const IssuedTokens tokens = createSession(s, userId, device.name, device.platform);
    Json answer = tokenAnswer(s, tokens);
    const Json profile = profileJson(s, userId);
    // Tells whether a username is still to be chosen, not whether the account was created just
    // now: a user who left before choosing one is reported as new again.
    answer["isNewUser"] = !profile.contains("username");
    answer["user"] = profile;
    return ApiResponse::json(answer);
}

ApiResponse refresh(Call &call)
{
    const QString token = requireText(call.body(), "refreshToken");
    return ApiResponse::json(tokenAnswer(call.services, rotateTokens(call.services, token)));
}

ApiResponse logout(Call &call)
{
    revokeSession(call.services, call.session().id);
    return ApiResponse::ok();
}

// Hashes the decoded key bytes, not their base64 text, and keeps the first 40 hex digits (160
// bits). A session without a key gives JSON null.
Json fingerprintOf(const Row &row, int column)
{
    if (row.isNull(column))
        return nullptr;
    const QByteArray key = QByteArray::fromBase64(row.text(column).toLatin1());
    return sha256Hex(key).left(40).toStdString();
}

ApiResponse listSessions(Call &call)
{
    Services &s = call.services;
    const Session &me = call.session();
    Json list = Json::array();
    // Lists only sessions that can still be used: not revoked, and with a refresh token that has
    // not expired. The column numbers below follow the order of this SELECT.
    for (const Row &row : s.db.query("SELECT id, platform, device_name, public_key, created_at, last_active_at FROM sessions"
                                     " WHERE user_id = ? AND revoked_at IS NULL AND refresh_expires_at > ?"
                                     " ORDER BY created_at DESC",
                                     {me.userId, qint64(nowMicros())})) {
        Json item = Json::object();
        item["id"] = str(row.text(0));
        item["platform"] = str(row.text(1));
        item["deviceName"] = row.isNull(2) ? Json(nullptr) : Json(str(row.text(2)));
        item["current"] = row.text(0) == me.id;
        item["keyFingerprint"] = fingerprintOf(row, 3);
        item["createdAt"] = str(isoTime(row.integer(4)));
        item["lastActiveAt"] = str(isoTime(row.integer(5)));
        list.push_back(std::move(item));
    }
    return ApiResponse::json(list);
}

ApiResponse endSession(Call &call)
{
    Services &s = call.services;
    const QString id = call.param(0);
    // The user id in the condition keeps users to their own sessions; someone else's id, an
    // unknown one and an already revoked one all get the same 404. The current session may be
    // ended this way too.
    if (!s.db.one("SELECT 1 FROM sessions WHERE id = ? AND user_id = ? AND revoked_at IS NULL", {id, call.userId()}))
        notFound(QStringLiteral("Сессия не найдена."));
    revokeSession(s, id);
    return ApiResponse::ok();
}

ApiResponse registerPush(Call &call)
{
    const Json &body = call.body();
    const QString token = requireText(body, "token");
    const QString platform = requireText(body, "platform");
    const QString locale = optionalText(body, "locale").value_or(QStringLiteral("ru"));
    // An oversized token is refused rather than cut, because a shortened token would no longer
    // name the device. Platform and locale are merely descriptive and are cut.
    if (token.isEmpty() || token.size() > 4096)
        fail(400, QStringLiteral("Некорректный токен устройства."));
    call.services.db.exec("INSERT OR REPLACE INTO push_devices (token, user_id, platform, locale, created_at) VALUES (?, ?, ?, ?, ?)",
                          {token, call.userId(), platform.left(40), locale.left(20), qint64(nowMicros())});
    return ApiResponse::ok();
}

ApiResponse unregisterPush(Call &call)
{
    // Deletes only the caller's own registration, and answers ok even when there was none, so
    // repeating the request does no harm.
    call.services.db.exec("DELETE FROM push_devices WHERE token = ? AND user_id = ?", {call.param(0), call.userId()});
    return ApiResponse::ok();
}

} // namespace

void registerAuthRoutes(Router &router)
{
    // Handlers read path parameters by position: ":id" and ":token" are param(0), so a parameter
    // added before them would shift that index.
    router.add("POST", QStringLiteral("/auth/email/request-code"), requestCode);
    router.add("POST", QStringLiteral("/auth/email/verify-code"), verifyCode);
    router.add("POST", QStringLiteral("/auth/refresh"), refresh);
    router.add("POST", QStringLiteral("/auth/logout"), logout);
    router.add("GET", QStringLiteral("/auth/sessions"), listSessions);
    router.add("DELETE", QStringLiteral("/auth/sessions/:id"), endSession);
    router.add("POST", QStringLiteral("/push/devices"), registerPush);
    router.add("DELETE", QStringLiteral("/push/devices/:token"), unregisterPush);
}

} // namespace kestalunid::devserver
