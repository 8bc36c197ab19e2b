/*
 * Creates, checks, renews and ends sign-in sessions, each a row of the sessions table.
 * createSession and rotateTokens both finish in issueAccess, which writes the hashes and expiry
 * times of a new token pair, while the plain tokens travel back in IssuedTokens. The two checks
 * find the row by the access token's hash and join the user, so a suspension takes effect without
 * touching the session. Ending a session also closes its realtime connection through the hub when
 * there is one.
 */
#include "token_service.h"

#include "realtime/realtime_hub.h"

namespace kestalunid::devserver {

namespace {

QString hashOf(const QString &token)
{
    // Storing and looking up must share this exact form; if it changes, tokens already handed out
    // no longer match their rows.
    return QString::fromLatin1(sha256Hex(token.toUtf8()));
}

std::int64_t microsFrom(std::chrono::seconds seconds)
{
    return std::int64_t(seconds.count()) * 1000000;
}

// Makes the access token itself but takes the refresh token from the caller, and returns the plain
// access token through the pointer, which must not be null. One UPDATE replaces both hashes, so
// the previous pair stops matching at once. Both lifetimes count from the same moment: a 60-second
// accessTtl adds 60000000 microseconds.
QString issueAccess(Services &services, const QString &sessionId, const QString &refresh, QString *access)
{
    *access = randomToken();
    const std::int64_t now = nowMicros();
    services.db.exec("UPDATE sessions SET access_hash = ?, access_expires_at = ?, refresh_hash = ?, refresh_expires_at = ?,"
                     " last_active_at = ? WHERE id = ?",
                     {hashOf(*access), qint64(now + microsFrom(services.options.accessTtl)), hashOf(refresh),
                      qint64(now + microsFrom(services.options.refreshTtl)), qint64(now), sessionId});
    return refresh;
}

} // namespace

std::optional<Session> sessionForToken(Services &services, const QString &accessToken)
{
    if (accessToken.isEmpty())
        return std::nullopt;
    auto row = services.db.one("SELECT s.id, s.user_id, s.access_expires_at, s.revoked_at, u.suspended_at FROM sessions s"
                               " JOIN users u ON u.id = s.user_id WHERE s.access_hash = ?",
                               {hashOf(accessToken)});
    // Columns 3 and 4 are revoked_at and suspended_at; any value there ends the check. The caller
    // gets no reason for the refusal, unlike in authenticate.
    if (!row || !row->isNull(3) || !row->isNull(4) || row->integer(2) <= nowMicros())
        return std::nullopt;
    return Session{row->text(0), row->text(1)};
}

Session authenticate(Services &services, const QString &accessToken)
{
    if (accessToken.isEmpty())
        fail(401, QStringLiteral("Требуется вход в аккаунт."));
    auto row = services.db.one("SELECT s.id, s.user_id, s.access_expires_at, s.revoked_at, u.suspended_at FROM sessions s"
                               " JOIN users u ON u.id = s.user_id WHERE s.access_hash = ?",
                               {hashOf(accessToken)});
    // The order picks the message: a revoked session is reported as not found, and a suspended
    // user gets the suspension error even if the token has expired too.
    if (!row || !row->isNull(3))
        fail(401, QStringLiteral("Сессия не найдена. Войдите снова."));
    if (!row->isNull(4))
        forbidden(QStringLiteral("Аккаунт заблокирован администратором."));
    if (row->integer(2) <= nowMicros())
        fail(401, QStringLiteral("Срок действия входа истёк."));
    return Session{row->text(0), row->text(1)};
}

IssuedTokens createSession(Services &services, const QString &userId, const QString &deviceName, const QString &platform)
{
    IssuedTokens tokens;
    tokens.sessionId = newId("s_");
    tokens.refreshToken = randomToken();
    // The session id inside each placeholder keeps the unique columns from clashing between
    // sessions. With both expiry times at 0 the row cannot pass a check before issueAccess fills
    // it.
    const std::int64_t now = nowMicros();
    // Placeholder hashes are replaced at once by issueAccess (both columns are unique).
    services.db.exec("INSERT INTO sessions (id, user_id, device_name, platform, access_hash, access_expires_at, refresh_hash,"
                     " refresh_expires_at, created_at, last_active_at) VALUES (?, ?, ?, ?, ?, 0, ?, 0, ?, ?)",
                     {tokens.sessionId, userId, deviceName, platform, QStringLiteral("pending-a-") + tokens.sessionId,
                      QStringLiteral("pending-r-") + tokens.sessionId, qint64(now), qint64(now)});
    issueAccess(services, tokens.sessionId, tokens.refreshToken, &tokens.accessToken);
    return tokens;
}

IssuedTokens rotateTokens(Services &services, const QString &refreshToken)
{
    if (refreshToken.isEmpty())
        fail(401, QStringLiteral("Сессия истекла. Войдите снова."));
    auto row = services.db.one("SELECT s.id, s.refresh_expires_at, s.revoked_at, u.suspended_at FROM sessions s"
                               " JOIN users u ON u.id = s.user_id WHERE s.refresh_hash = ?",
                               {hashOf(refreshToken)});
    // A refresh token that was already exchanged finds no row, because its hash was overwritten.
    // The access token's expiry is not looked at, since renewal is meant to work after it.
    if (!row || !row->isNull(2) || row->integer(1) <= nowMicros())
        fail(401, QStringLiteral("Сессия истекла. Войдите снова."));
    if (!row->isNull(3))
        forbidden(QStringLiteral("Аккаунт заблокирован администратором."));
    IssuedTokens tokens;
    // The session keeps its id and row; only the tokens and their lifetimes start anew.
    tokens.sessionId = row->text(0);
    tokens.refreshToken = randomToken();
    issueAccess(services, tokens.sessionId, tokens.refreshToken, &tokens.accessToken);
    return tokens;
}

void revokeSession(Services &services, const QString &sessionId)
{
    // The NULL condition keeps the first end time when a session is revoked twice.
    services.db.exec("UPDATE sessions SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL", {qint64(nowMicros()), sessionId});
    if (services.hub)
        services.hub->closeSession(sessionId);
}

void revokeUserSessions(Services &services, const QString &userId)
{
    // Goes through revokeSession one by one, because a single UPDATE would leave the realtime
    // connections open.
    for (const Row &row : services.db.query("SELECT id FROM sessions WHERE user_id = ? AND revoked_at IS NULL", {userId}))
        revokeSession(services, row.text(0));
}

void expireAccessTokens(Services &services, const QString &userId)
{
    // Already in the past, so the expiry tests fail at once. Refresh tokens are untouched and can
    // still be exchanged.
    const qint64 past = nowMicros() - 1;
    if (userId.isEmpty())
        services.db.exec("UPDATE sessions SET access_expires_at = ?", {past});
    else
        services.db.exec("UPDATE sessions SET access_expires_at = ? WHERE user_id = ?", {past, userId});
}

Json tokenAnswer(const Services &services, const IssuedTokens &tokens)
{
    Json answer = Json::object();
    answer["accessToken"] = str(tokens.accessToken);
    answer["refreshToken"] = str(tokens.refreshToken);
    answer["tokenType"] = "Bearer";
    answer["expiresIn"] = std::int64_t(services.options.accessTtl.count());
    answer["sessionId"] = str(tokens.sessionId);
    return answer;
}

} // namespace kestalunid::devserver
