#pragma once

// The server side of chat keys for encryption tests, played by the scripted HTTPS server:
// it keeps the published device keys per session (a session is an access token), the
// current key version of each chat with its envelopes, and answers the key endpoints the
// way the real server does (the first POST of a version wins). The envelopes that another
// device would post are made here from the raw primitives and the literal formats, so the
// tests do not lean on the client code they check.

#include "core/app_state.h"
#include "base/json/json.h"
#include "e2ee/e2ee_service.h"
#include "platform/crypto/aes_gcm.h"
#include "platform/crypto/hkdf.h"
#include "platform/crypto/x25519.h"
#include "support/memory_stores.h"
#include "support/script_server.h"
#include "support/test_runtime.h"

#include <QMap>
#include <QStringList>

#include <memory>

namespace kestalunid::testing {

// One signed-in device: its own protected store, AppState (for the REST envelope) and
// encryption service.
struct Device {
    std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
    std::unique_ptr<AppState> state;
    QString userId;

    Device(const ScriptServer &server, const QString &user, const char *accessToken) : userId(user)
    {
        state = std::make_unique<AppState>(AppConfig{server.apiBase()},
                                           PlatformServices{store, std::make_shared<MemoryPreferences>()});
        Json pair = Json::object();
        pair["accessToken"] = accessToken;
        pair["refreshToken"] = "refresh";
        await(state->tokens(pair));
    }
    E2eeService &e2ee() { return state->e2ee(); }
    RequestOperation request() { return state->requestOperation(); }
    void initialize() { await(e2ee().initialize(userId, request())); }

    // Completes the sign-in the way a QR login does: the profile is fetched and the messenger
    // starts with the tokens this device already holds.
    void signIn(ScriptServer &server)
    {
        server.enqueue("GET", "/api/v1/users/me",
                       ScriptedResponse::json(200, "{\"id\":\"" + userId.toUtf8() + "\"}"));
        Json pair = Json::object();
        pair["accessToken"] = toStd(state->accessToken().value_or(QString()));
        pair["refreshToken"] = "refresh";
        await(state->completeQrLogin(pair));
    }
};

inline QByteArray base64(const QString &text)
{
    return QByteArray::fromBase64(text.toLatin1());
}

inline QString base64Text(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// The wrapping key and envelope format written out literally.
inline QByteArray literalWrappingKey(const QByteArray &secret, const QString &chatId, qint64 version)
{
    return crypto::hkdfSha256(secret, chatId.toUtf8(), "kestalunid:e2ee:key-wrap:v1:" + QByteArray::number(version), 32);
}

inline QByteArray literalEnvelopeAad(const QString &chatId, qint64 version, const QString &sessionId)
{
    return "kestalunid:key:v1:" + chatId.toUtf8() + ":" + QByteArray::number(version) + ":" + sessionId.toUtf8();
}

inline Json wrapChatKey(const QByteArray &chatKey, const QByteArray &recipientPublicKey, const QString &chatId,
                        qint64 version, const QString &sessionId)
{
    const auto ephemeral = crypto::X25519KeyPair::generate();
    const QByteArray wrappingKey = literalWrappingKey(ephemeral.sharedSecret(recipientPublicKey), chatId, version);
    const QByteArray nonce = crypto::randomBytes(12);
    const auto sealed = crypto::sealAesGcm(wrappingKey, nonce, chatKey, literalEnvelopeAad(chatId, version, sessionId));
    Json envelope = Json::object();
    envelope["recipientSessionId"] = toStd(sessionId);
    envelope["ephemeralPublicKey"] = toStd(base64Text(ephemeral.publicKey()));
    envelope["nonce"] = toStd(base64Text(nonce));
    envelope["ciphertext"] = toStd(base64Text(sealed.ciphertext));
    envelope["mac"] = toStd(base64Text(sealed.tag));
    return envelope;
}

inline std::optional<QByteArray> unwrapChatKey(const Json &envelope, const crypto::X25519KeyPair &recipient,
                                               const QString &chatId, qint64 version, const QString &sessionId)
{
    const QByteArray secret = recipient.sharedSecret(base64(json::requireText(envelope, "ephemeralPublicKey")));
    return crypto::openAesGcm(literalWrappingKey(secret, chatId, version), base64(json::requireText(envelope, "nonce")),
                              base64(json::requireText(envelope, "ciphertext")),
                              base64(json::requireText(envelope, "mac")), literalEnvelopeAad(chatId, version, sessionId));
}

class KeyRegistry {
public:
    struct Chat {
        std::optional<qint64> version;
        QMap<QString, Json> envelopes; // session → envelope of the current version
        Json eligible = true;
        QStringList listedSessions;    // the devices answer, in this order
        // When set, the next POST fails with this status and message; `beforeFailing`
        // runs first (another device winning the race).
        int failNextPostWith = 0;
        QString failureMessage;
        std::function<void(Chat &)> beforeFailing;
    };

    explicit KeyRegistry(ScriptServer &server) : m_server(server)
    {
        m_server.on("PUT", "/api/v1/e2ee/device-key", [this](const RecordedRequest &request) {
            const Json body = parseJson(request.body).value_or(Json::object());
            publicKeys[sessionOf(request)] = base64(json::requireText(body, "publicKey"));
            return ScriptedResponse::json(200, "{}");
        });
    }

    // Sessions are named after the access token: "Bearer A1" is session "s-A1".
    static QString sessionOf(const RecordedRequest &request)
    {
        return QStringLiteral("s-") + QString::fromUtf8(request.headers.value("authorization").mid(7));
    }

    Chat &serve(const QString &chatId)
    {
        Chat &served = chats[chatId];
        const QByteArray base = "/api/v1/e2ee/chats/" + chatId.toUtf8();
        m_server.on("GET", base + "/keys/current", [this, chatId](const RecordedRequest &request) {
            return ScriptedResponse::json(200, dumpJson(currentKeyAnswer(chatId, sessionOf(request))));
        });
        m_server.on("GET", base + "/devices", [this, chatId](const RecordedRequest &) {
            const Chat &chat = chats[chatId];
            Json answer = Json::object();
            answer["eligible"] = chat.eligible;
            answer["devices"] = Json::array();
            for (const QString &session : chat.listedSessions) {
                Json device = Json::object();
                device["sessionId"] = toStd(session);
                device["publicKey"] = toStd(base64Text(publicKeys.value(session)));
                answer["devices"].push_back(device);
            }
            return ScriptedResponse::json(200, dumpJson(answer));
        });
        m_server.on("POST", base + "/keys", [this, chatId](const RecordedRequest &request) {
            Chat &chat = chats[chatId];
            if (chat.failNextPostWith) {
                const int status = std::exchange(chat.failNextPostWith, 0);
                if (auto before = std::exchange(chat.beforeFailing, nullptr))
                    before(chat);
                Json error = Json::object();
                error["message"] = toStd(chat.failureMessage);
                return ScriptedResponse::json(status, dumpJson(error));
            }
            const Json body = parseJson(request.body).value_or(Json::object());
            const qint64 version = json::requireInteger(body, "keyVersion");
            if (chat.version && version <= *chat.version)
                return ScriptedResponse::json(409, R"({"message":"Версия ключа уже существует."})");
            chat.version = version;
            chat.envelopes.clear();
            for (const Json &envelope : body.at("envelopes"))
                chat.envelopes[json::requireText(envelope, "recipientSessionId")] = envelope;
            return ScriptedResponse::json(200, "{}");
        });
        return served;
    }

    Json currentKeyAnswer(const QString &chatId, const QString &session) const
    {
        const Chat &chat = chats[chatId];
        Json answer = Json::object();
        if (chat.version)
            answer["keyVersion"] = *chat.version;
        if (chat.envelopes.contains(session))
            answer["envelope"] = chat.envelopes.value(session);
        answer["sessionId"] = toStd(session);
        return answer;
    }

    QMap<QString, QByteArray> publicKeys; // session → published identity key
    QMap<QString, Chat> chats;

private:
    ScriptServer &m_server;
};

} // namespace kestalunid::testing
