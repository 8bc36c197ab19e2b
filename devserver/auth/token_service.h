#pragma once

// Sessions and their tokens. Tokens are random texts handed to the client once; the
// database keeps only their SHA-256, so a copy of the data folder signs nobody in.

#include "http/router.h"

namespace kestalunid::devserver {

struct IssuedTokens {
    QString sessionId;
    QString accessToken;
    QString refreshToken;
};

// The session of a valid access token; 401 when it is missing, unknown, expired or ended,
// 403 when the user is suspended.
Session authenticate(Services &services, const QString &accessToken);
// Same check, without exceptions (for the realtime channel).
std::optional<Session> sessionForToken(Services &services, const QString &accessToken);

IssuedTokens createSession(Services &services, const QString &userId, const QString &deviceName, const QString &platform);
// Exchanges a refresh token for a new pair; the old refresh token stops working.
IssuedTokens rotateTokens(Services &services, const QString &refreshToken);
void revokeSession(Services &services, const QString &sessionId);
// Every session of the user ends (suspension).
void revokeUserSessions(Services &services, const QString &userId);
// Test hook: access tokens of the user (all users when empty) expire now.
void expireAccessTokens(Services &services, const QString &userId);

// {"accessToken", "refreshToken", "tokenType", "expiresIn", "sessionId"}.
Json tokenAnswer(const Services &services, const IssuedTokens &tokens);

} // namespace kestalunid::devserver
