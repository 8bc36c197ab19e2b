/*
 * Lets sessions publish device keys and share versioned chat keys wrapped for each recipient
 * session. A client first publishes its key, then asks for the chat's devices, wraps a new chat
 * key for them and posts the envelopes under the next version number; each recipient later fetches
 * its own envelope. State lives in the sessions, chat_keys and key_envelopes tables, and the
 * handlers keep nothing between calls. Listing devices and accepting a new version go through the
 * same memberSessions and eligible checks, so both apply one rule for which chats may be sealed.
 */
#include "e2ee_routes.h"

#include "chats/chat_store.h"

#include <QSet>

namespace kestalunid::devserver {

namespace {

// One row of memberSessions. publicKey is empty until the session has published a key, and a
// single such session makes the whole chat ineligible.
struct Device {
    QString sessionId;
    QString userId;
    std::optional<QString> publicKey;
};

// Every live session of every member of the chat.
std::vector<Device> memberSessions(Services &s, const QString &chatId)
{
    std::vector<Device> devices;
    // The join yields one row per session, not per user: a member signed in on two devices appears
    // twice, each time with its own key. Revoked and expired sessions are left out, so an old
    // sign-in without a key does not block the chat.
    for (const Row &row : s.db.query("SELECT s.id, s.user_id, s.public_key FROM sessions s JOIN members m ON m.user_id = s.user_id"
                                     " WHERE m.chat_id = ? AND s.revoked_at IS NULL AND s.refresh_expires_at > ?"
                                     " ORDER BY s.user_id, s.created_at",
                                     {chatId, qint64(nowMicros())}))
        devices.push_back(Device{row.text(0), row.text(1), row.optText(2)});
    return devices;
}

// A chat may be sealed when no bot is in it and every member session published a key.
bool eligible(Services &s, const QString &chatId, const std::vector<Device> &devices)
{
    // An empty list has to be refused here, because the loop below would find no missing key in it
    // and answer true.
    if (devices.empty() || chatHasBot(s, chatId))
        return false;
    for (const Device &device : devices)
        if (!device.publicKey)
            return false;
    return true;
}

ApiResponse publishDeviceKey(Call &call)
{
    Services &s = call.services;
    const QByteArray key = requireBase64(call.body(), "publicKey", 32);
    // The key is stored re-encoded from its decoded bytes, and on the session's row, not the
    // user's. Publishing again replaces the earlier key of this session.
    s.db.exec("UPDATE sessions SET public_key = ? WHERE id = ?", {QString::fromLatin1(key.toBase64()), call.session().id});
    Json answer = Json::object();
    answer["ok"] = true;
    // The fingerprint is taken over the raw key bytes, not their base64 text, and keeps the first
    // 40 hex characters, which stand for 20 bytes of the hash.
    answer["keyFingerprint"] = sha256Hex(key).left(40).toStdString();
    return ApiResponse::json(answer);
}

ApiResponse currentKey(Call &call)
{
    Services &s = call.services;
    const QString chatId = call.param(0);
    // Asking for userId signs the caller in first, so a missing or bad token fails before
    // membership is looked at.
    requireMember(s, chatId, call.userId());
    const QString sessionId = call.session().id;
    Json answer = Json::object();
    auto current = s.db.one("SELECT MAX(key_version) FROM chat_keys WHERE chat_id = ?", {chatId});
    // MAX over no rows still returns one row holding NULL, so the null test is what tells a chat
    // without keys. Such a chat gets an answer with "sessionId" alone.
    if (current && !current->isNull(0)) {
        const std::int64_t version = current->integer(0);
        answer["keyVersion"] = version;
        auto envelope = s.db.one("SELECT ephemeral_public_key, nonce, ciphertext, mac FROM key_envelopes"
                                 " WHERE chat_id = ? AND key_version = ? AND recipient_session_id = ?",
                                 {chatId, qint64(version), sessionId});
        // A session that got no envelope for this version, for example one that signed in after it
        // was made, sees "keyVersion" without "envelope".
        if (envelope) {
            Json e = Json::object();
            e["ephemeralPublicKey"] = str(envelope->text(0));
            e["nonce"] = str(envelope->text(1));
            e["ciphertext"] = str(envelope->text(2));
            e["mac"] = str(envelope->text(3));
            answer["envelope"] = std::move(e);
        }
    }
    answer["sessionId"] = str(sessionId);
    return ApiResponse::json(answer);
}

ApiResponse devices(Call &call)
{
    Services &s = call.services;
    const QString chatId = call.param(0);
    requireMember(s, chatId, call.userId());
    const std::vector<Device> all = memberSessions(s, chatId);
    Json answer = Json::object();
    const bool ok = eligible(s, chatId, all);
    answer["eligible"] = ok;
    Json list = Json::array();
    // The list stays empty for an ineligible chat. The test also guards the dereference of
    // publicKey below, since eligible has made sure that each one is present.
    if (ok) {
        for (const Device &device : all) {
            Json d = Json::object();
            d["sessionId"] = str(device.sessionId);
            d["userId"] = str(device.userId);
            d["publicKey"] = str(*device.publicKey);
            list.push_back(std::move(d));
        }
    }
    answer["devices"] = std::move(list);
    return ApiResponse::json(answer);
}

ApiResponse newKeyVersion(Call &call)
{
    Services &s = call.services;
    const QString chatId = call.param(0);
    requireMember(s, chatId, call.userId());
    const Json &body = call.body();
    const auto version = optionalInteger(body, "keyVersion");
    if (!version || *version < 1)
        fail(400, QStringLiteral("Поле «keyVersion» должно быть положительным целым числом."));
    // The sessions are read afresh, because members, bots or keys may have changed since the
    // client asked for the device list.
    const std::vector<Device> all = memberSessions(s, chatId);
    if (!eligible(s, chatId, all))
        fail(400, QStringLiteral("Этот чат нельзя зашифровать."));
    QSet<QString> known;
    for (const Device &device : all)
        known.insert(device.sessionId);
    const Json &envelopes = requireArray(body, "envelopes");
    if (envelopes.empty())
        fail(400, QStringLiteral("Нужен хотя бы один конверт ключа."));
    // Each envelope must name a different session from the known set. The whole array is checked
    // before the first write.
    QSet<QString> seen;
    for (const Json &envelope : envelopes) {
        if (!envelope.is_object())
            fail(400, QStringLiteral("Каждый конверт ключа должен быть объектом."));
        const QString recipient = requireText(envelope, "recipientSessionId");
        if (!known.contains(recipient))
            fail(400, QStringLiteral("Конверт адресован сессии, которой нет в этом чате."));
        if (seen.contains(recipient))
            fail(400, QStringLiteral("Два конверта для одной сессии."));
        seen.insert(recipient);
        // The decoded results are dropped: these calls are here for their checks, and the text is
        // stored further down as it was sent.
        requireBase64(envelope, "ephemeralPublicKey", 32);
        requireBase64(envelope, "nonce", 12);
        requireBase64(envelope, "ciphertext", 32);
        requireBase64(envelope, "mac", 16);
    }
    auto current = s.db.one("SELECT COALESCE(MAX(key_version), 0) FROM chat_keys WHERE chat_id = ?", {chatId});
    // With version 3 stored, 4 is expected; sending 3 or 5 gives 409 with "currentKeyVersion" 3,
    // from which the client can catch up. A chat without keys expects 1.
    const std::int64_t expected = (current ? current->integer(0) : 0) + 1;
    if (*version != expected) {
        Json extra = Json::object();
        extra["currentKeyVersion"] = expected - 1;
        throw HttpError(409, QStringLiteral("Версия ключа устарела: ожидается версия %1.").arg(expected), extra);
    }
    // The version row and its envelopes belong together: without the transaction, a failure midway
    // could leave a current version that some recipients have no envelope for.
    Database::Transaction transaction(s.db);
    s.db.exec("INSERT INTO chat_keys (chat_id, key_version, created_by_session, created_at) VALUES (?, ?, ?, ?)",
              {chatId, qint64(*version), call.session().id, qint64(nowMicros())});
    for (const Json &envelope : envelopes)
        s.db.exec("INSERT INTO key_envelopes (chat_id, key_version, recipient_session_id, ephemeral_public_key, nonce, ciphertext, mac)"
                  " VALUES (?, ?, ?, ?, ?, ?, ?)",
                  {chatId, qint64(*version), qstr(envelope["recipientSessionId"].get<std::string>()),
                   qstr(envelope["ephemeralPublicKey"].get<std::string>()), qstr(envelope["nonce"].get<std::string>()),
                   qstr(envelope["ciphertext"].get<std::string>()), qstr(envelope["mac"].get<std::string>())});
    transaction.commit();
    Json answer = Json::object();
    answer["ok"] = true;
    answer["keyVersion"] = *version;
    return ApiResponse::json(answer);
}

} // namespace

void registerE2eeRoutes(Router &router)
{
    router.add("PUT", QStringLiteral("/e2ee/device-key"), publishDeviceKey);
    router.add("GET", QStringLiteral("/e2ee/chats/:id/keys/current"), currentKey);
    router.add("GET", QStringLiteral("/e2ee/chats/:id/devices"), devices);
    router.add("POST", QStringLiteral("/e2ee/chats/:id/keys"), newKeyVersion);
}

} // namespace kestalunid::devserver
