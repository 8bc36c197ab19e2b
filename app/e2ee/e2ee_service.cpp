// E2eeService: the device identity and the versioned chat keys.

#include "e2ee_service.h"

#include "base/api/path_segment.h"
#include "base/async/owner_bound_store.h"
#include "base/async/shared_operation.h"
#include "platform/crypto/aes_gcm.h"
#include "platform/crypto/hkdf.h"
#include "platform/stores/secure_store.h"

#include <exception>
#include <stdexcept>

namespace kestalunid {

namespace {

// Manages the device identity and finds, creates and stores the versioned chat keys. A key is
// looked for in memory, then in the protected store, then in the server's envelope for this
// session. When sealing finds no usable current key, a new version is generated, wrapped for each
// listed device and posted. initialize has to run first, since without an identity and owner no
// key is searched for or created. Code that resumes after a server request or shared search passes
// a lifetime checkpoint before it touches members, because the service may have been destroyed
// meanwhile.
constexpr int kChatKeyBytes = 32;

// This decimal form is part of memory keys, store names and associated data. Changing it would
// make stored keys unfindable and existing sealed items unopenable.
QString versionText(qint64 version)
{
    return QString::number(version);
}

// Only the chat id goes through pathSegment. The tail is appended as it stands, so it must be a
// ready path with its leading slash, such as "/devices".
QString chatPath(const QString &chatId, const char *tail)
{
    return QStringLiteral("/e2ee/chats/") + pathSegment(chatId) + QString::fromLatin1(tail);
}

QString currentKeyPath(const QString &chatId)
{
    return chatPath(chatId, "/keys/current");
}

// Absent (or null) means no key exists yet; anything but an integer is a malformed answer.
std::optional<qint64> keyVersionOf(const Json &currentKeyResponse)
{
    const auto it = currentKeyResponse.find("keyVersion");
    if (it == currentKeyResponse.end() || it->is_null())
        return std::nullopt;
    return json::requireInteger(currentKeyResponse, "keyVersion");
}

// The session id feeds only the associated data in openEnvelope, so an absent one is not an error
// here. A wrong id simply makes the envelope fail to authenticate.
QString sessionIdOf(const Json &currentKeyResponse)
{
    return json::optionalText(currentKeyResponse, "sessionId").value_or(QString());
}

// A device of the chat that a new key version is wrapped for.
struct Recipient {
    // Written into the envelope and also bound into its associated data, so an envelope relabelled
    // for another session does not open.
    QString sessionId;
    QByteArray publicKey;
};

// The sessions the server lists for a chat, or nothing when the chat may not be sealed.
std::optional<QList<Recipient>> recipientsOf(const Json &devicesResponse)
{
    json::requireObject(devicesResponse, "список устройств чата");
    if (!json::trueOnly(devicesResponse, "eligible"))
        return std::nullopt;
    const auto list = devicesResponse.find("devices");
    if (list == devicesResponse.end() || list->is_null())
        return std::nullopt;
    if (!list->is_array())
        throw FormatError(QStringLiteral("Неверный формат ответа: поле «devices» должно быть списком."));
    QList<Recipient> recipients;
    for (const Json &device : *list) {
        json::requireObject(device, "устройство чата");
        Recipient recipient;
        recipient.sessionId = json::requireText(device, "sessionId");
        recipient.publicKey = e2ee::fromBase64(json::requireText(device, "publicKey"), "publicKey");
        // One bad key rejects the whole list, so no key version is created that silently leaves a
        // listed device out.
        if (recipient.publicKey.size() != crypto::kX25519KeyBytes)
            throw FormatError(QStringLiteral("Неверный формат ответа: ключ устройства должен занимать 32 байта."));
        recipients.append(recipient);
    }
    // Without recipients a new version would have no envelope, and no device could fetch it.
    if (recipients.isEmpty())
        return std::nullopt;
    return recipients;
}

// openEnvelope reads the key, nonce, ciphertext and mac back under these same names, so both
// functions must change together.
Json envelopeJson(const QString &sessionId, const QByteArray &ephemeralPublicKey, const QByteArray &nonce,
                  const crypto::Sealed &sealed)
{
    Json envelope = Json::object();
    envelope["recipientSessionId"] = toStd(sessionId);
    envelope["ephemeralPublicKey"] = toStd(e2ee::toBase64(ephemeralPublicKey));
    envelope["nonce"] = toStd(e2ee::toBase64(nonce));
    envelope["ciphertext"] = toStd(e2ee::toBase64(sealed.ciphertext));
    envelope["mac"] = toStd(e2ee::toBase64(sealed.tag));
    return envelope;
}

// The new chat key wrapped for one session, under a fresh ephemeral key.
Json wrapForRecipient(const QByteArray &chatKey, const Recipient &recipient, const QString &chatId, qint64 version)
{
    // A new pair for each recipient; its private half is not sent. The recipient reaches the same
    // secret from the public half in the envelope and its own private key.
    const auto ephemeral = crypto::X25519KeyPair::generate();
    QByteArray secret;
    try {
        // An unusable device key ends the creation of the whole version, since _resolveChatKey
        // does not catch this error in its loop.
        secret = ephemeral.sharedSecret(recipient.publicKey);
    } catch (const std::runtime_error &) {
        throw FormatError(QStringLiteral("Неверный формат ответа: ключ устройства чата непригоден."));
    }
    QByteArray wrappingKey = E2eeService::_deriveWrappingKey(secret, chatId, version);
    crypto::wipe(secret);
    const QByteArray nonce = crypto::randomBytes(crypto::kGcmNonceBytes);
    // openEnvelope must build the same associated data, with the same chat, version and session
    // id, to recover the key.
    const crypto::Sealed sealed = crypto::sealAesGcm(
        wrappingKey, nonce, chatKey, E2eeService::_keyEnvelopeAad(chatId, version, recipient.sessionId));
    crypto::wipe(wrappingKey);
    return envelopeJson(recipient.sessionId, ephemeral.publicKey(), nonce, sealed);
}

Json newKeyBody(qint64 version, Json envelopes)
{
    Json body = Json::object();
    body["keyVersion"] = version;
    body["envelopes"] = std::move(envelopes);
    return body;
}

// A stored key value that does not decode to the expected size is treated as absent.
std::optional<QByteArray> decodeStoredKey(const std::optional<QString> &value, int size)
{
    if (!value)
        return std::nullopt;
    try {
        QByteArray bytes = e2ee::fromBase64(*value, "key");
        if (bytes.size() == size)
            return bytes;
        // A value of the wrong size may still be key material, so it is wiped before it is
        // dropped.
        crypto::wipe(bytes);
    } catch (const FormatError &) {
    }
    return std::nullopt;
}

} // namespace

// The store wrapper needs a lifetime token, which works because m_lifetime is declared before
// m_store and so is constructed first.
E2eeService::E2eeService(std::shared_ptr<SecureStore> store)
    : m_store(std::make_shared<OwnerBoundStore>(std::move(store), m_lifetime.token()))
{
}

E2eeService::~E2eeService()
{
    // Waiting coroutines must see the end before the members they use are taken apart.
    m_lifetime.end();
    for (auto it = m_chatKeys.begin(); it != m_chatKeys.end(); ++it)
        crypto::wipe(it.value());
}

QByteArray E2eeService::identityPublicKey() const
{
    return m_identity ? m_identity->publicKey() : QByteArray();
}

// The user id is in the name, so several users of one device keep separate identities.
QString E2eeService::_privateKeyName(const QString &userId)
{
    return QStringLiteral("e2ee.identity.") + userId + QStringLiteral(".private");
}

QString E2eeService::_publicKeyName(const QString &userId)
{
    return QStringLiteral("e2ee.identity.") + userId + QStringLiteral(".public");
}

// The version is in the name, so a new key does not overwrite older ones that earlier messages
// still need.
QString E2eeService::_chatKeyName(const QString &userId, const QString &chatId, qint64 keyVersion)
{
    return QStringLiteral("e2ee.chat.") + userId + QLatin1Char('.') + chatId + QLatin1Char('.') + versionText(keyVersion);
}

QByteArray E2eeService::_keyEnvelopeAad(const QString &chatId, qint64 keyVersion, const QString &recipientSessionId)
{
    return (QStringLiteral("kestalunid:key:v1:") + chatId + QLatin1Char(':') + versionText(keyVersion)
            + QLatin1Char(':') + recipientSessionId)
        .toUtf8();
}

// For chat c1, sender u1, client id m1 and version 2 the result is
// "kestalunid:message:v1:c1:u1:m1:2". Any change of format makes messages sealed earlier
// unopenable.
QByteArray E2eeService::_messageAad(const QString &chatId, const QString &senderId, const QString &clientId,
                                    qint64 keyVersion)
{
    return (QStringLiteral("kestalunid:message:v1:") + chatId + QLatin1Char(':') + senderId + QLatin1Char(':')
            + clientId + QLatin1Char(':') + versionText(keyVersion))
        .toUtf8();
}

QByteArray E2eeService::_fileAad(const QString &chatId, const QString &fileId, qint64 keyVersion)
{
    return (QStringLiteral("kestalunid:file:v1:") + chatId + QLatin1Char(':') + fileId + QLatin1Char(':')
            + versionText(keyVersion))
        .toUtf8();
}

QByteArray E2eeService::_fileMetadataAad(const QString &chatId, const QString &fileId, qint64 keyVersion)
{
    return (QStringLiteral("kestalunid:file-metadata:v1:") + chatId + QLatin1Char(':') + fileId + QLatin1Char(':')
            + versionText(keyVersion))
        .toUtf8();
}

// Chat id and version both enter the derivation, so the same shared secret gives a different
// wrapping key for each chat and version.
QByteArray E2eeService::_deriveWrappingKey(const QByteArray &sharedSecret, const QString &chatId, qint64 keyVersion)
{
    const QByteArray info = (QStringLiteral("kestalunid:e2ee:key-wrap:v1:") + versionText(keyVersion)).toUtf8();
    return crypto::hkdfSha256(sharedSecret, chatId.toUtf8(), info, crypto::kAesKeyBytes);
}

QString E2eeService::_shortFingerprint(const QString &fingerprint)
{
    const QString upper = fingerprint.toUpper();
    QStringList groups;
    // "a1b2c3d4e5f60718293a" gives "A1B2 C3D4 E5F6 0718" and the rest is cut. A short input such
    // as "abcdef" gives "ABCD EF", and an empty one gives empty text.
    for (qsizetype at = 0; at < upper.size() && groups.size() < 4; at += 4)
        groups.append(upper.mid(at, 4));
    return groups.join(QLatin1Char(' '));
}

QCoro::Task<void> E2eeService::initialize(QString userId, RequestOperation request)
{
    // Another user's identity never stays active for this one, not even when loading fails.
    if (m_ownerUserId != userId)
        m_identity.reset();
    m_ownerUserId = userId;
    // Taken before the first suspension, because afterwards m_lifetime itself may no longer exist.
    const LifetimeToken alive = m_lifetime.token();
    co_await loadOrCreateIdentity(userId);
    Json body = Json::object();
    // loadOrCreateIdentity either sets m_identity or throws. The public key is sent on each call,
    // also when the pair came from the store.
    body["publicKey"] = toStd(e2ee::toBase64(m_identity->publicKey()));
    co_await request(QStringLiteral("PUT"), QStringLiteral("/e2ee/device-key"), std::move(body));
    co_await alive.checkpoint();
}

QCoro::Task<void> E2eeService::loadOrCreateIdentity(QString userId)
{
    const auto storedPrivate = co_await m_store->read(_privateKeyName(userId));
    const auto storedPublic = co_await m_store->read(_publicKeyName(userId));
    // A damaged value counts as missing: a new pair replaces both, as when one is absent.
    auto privateKey = decodeStoredKey(storedPrivate, crypto::kX25519KeyBytes);
    const auto publicKey = decodeStoredKey(storedPublic, crypto::kX25519KeyBytes);
    if (privateKey && publicKey) {
        // The public half is derived from the private scalar; for an intact store it equals
        // the stored one.
        auto pair = crypto::X25519KeyPair::fromPrivateKey(*privateKey);
        // The pair now holds the scalar, so this decoded copy is no longer needed.
        crypto::wipe(*privateKey);
        m_identity = std::make_unique<crypto::X25519KeyPair>(std::move(pair));
        co_return;
    }
    // Reached when the private half is intact but the public one is missing or damaged; the old
    // private key is given up.
    if (privateKey)
        crypto::wipe(*privateKey);

    auto pair = crypto::X25519KeyPair::generate();
    QByteArray scalar = pair.privateKey();
    const QString scalarText = e2ee::toBase64(scalar);
    crypto::wipe(scalar);
    co_await m_store->write(_privateKeyName(userId), scalarText);
    co_await m_store->write(_publicKeyName(userId), e2ee::toBase64(pair.publicKey()));
    // Set only after both writes succeeded, so a pair that could not be stored does not become the
    // active identity.
    m_identity = std::make_unique<crypto::X25519KeyPair>(std::move(pair));
}

// Requires m_identity to be set, which findChatKey checks just before the call.
std::optional<QByteArray> E2eeService::openEnvelope(const Json &envelope, const QString &sessionId,
                                                    const QString &chatId, qint64 keyVersion) const
{
    const QByteArray ephemeralPublicKey =
        e2ee::fromBase64(json::requireText(envelope, "ephemeralPublicKey"), "ephemeralPublicKey");
    const QByteArray nonce = e2ee::fromBase64(json::requireText(envelope, "nonce"), "nonce");
    const QByteArray ciphertext = e2ee::fromBase64(json::requireText(envelope, "ciphertext"), "ciphertext");
    const QByteArray mac = e2ee::fromBase64(json::requireText(envelope, "mac"), "mac");
    // Parts of the wrong size cannot authenticate; like a changed byte they open nothing.
    if (ephemeralPublicKey.size() != crypto::kX25519KeyBytes || nonce.size() != crypto::kGcmNonceBytes
        || mac.size() != crypto::kGcmTagBytes || ciphertext.size() != kChatKeyBytes)
        return std::nullopt;

    QByteArray secret;
    try {
        // X25519 gives both sides the same secret: here from the identity's private key and the
        // ephemeral public key, in wrapForRecipient from the opposite halves.
        secret = m_identity->sharedSecret(ephemeralPublicKey);
    } catch (const std::runtime_error &) {
        return std::nullopt; // a low-order point: no secret, no key
    }
    QByteArray wrappingKey = _deriveWrappingKey(secret, chatId, keyVersion);
    crypto::wipe(secret);
    auto opened = crypto::openAesGcm(wrappingKey, nonce, ciphertext, mac, _keyEnvelopeAad(chatId, keyVersion, sessionId));
    crypto::wipe(wrappingKey);
    return opened;
}

QCoro::Task<std::optional<QByteArray>> E2eeService::_loadChatKey(QString chatId, qint64 keyVersion,
                                                                 RequestOperation request,
                                                                 std::optional<Json> currentKeyResponse)
{
    const QString memoryKey = chatId + QLatin1Char(':') + versionText(keyVersion);
    // Checked before the identity, so a key already in memory needs neither store nor server.
    if (const auto it = m_chatKeys.constFind(memoryKey); it != m_chatKeys.cend())
        co_return it.value();
    if (!m_ownerUserId || !m_identity)
        co_return std::nullopt;
    // The caller already holds the server's answer, so this path runs its own search and makes no
    // request.
    if (currentKeyResponse) {
        co_await findChatKey(chatId, keyVersion, std::move(request), std::move(currentKeyResponse));
        co_return lookupChatKey(memoryKey);
    }

    // A timeline page opens all its messages at the same time: those under one unknown key
    // share a single store read and current-key request.
    std::shared_ptr<SharedOperation> search = m_keySearches.value(memoryKey);
    if (!search) {
        search = SharedOperation::start(findChatKey(chatId, keyVersion, std::move(request), std::nullopt));
        // A search that finished at once is not recorded, or later callers would join its old
        // outcome instead of searching again.
        if (!search->isFinished())
            m_keySearches.insert(memoryKey, search);
    }
    const LifetimeToken alive = m_lifetime.token();
    std::exception_ptr failure;
    try {
        co_await search->wait();
    } catch (...) {
        // The error is kept so that the finished search is removed from the map before it is
        // rethrown; co_await is also not allowed inside a catch block.
        failure = std::current_exception();
    }
    co_await alive.checkpoint(); // the search's end is heard through the event loop
    // Several waiters resume from one search. The first removes it, and the comparison keeps later
    // ones from removing a newer search under the same key.
    if (m_keySearches.value(memoryKey) == search)
        m_keySearches.remove(memoryKey);
    if (failure)
        std::rethrow_exception(failure);
    // The search returns no value itself. It leaves the key in m_chatKeys, and no entry there
    // means none was found.
    co_return lookupChatKey(memoryKey);
}

std::optional<QByteArray> E2eeService::lookupChatKey(const QString &memoryKey) const
{
    if (const auto it = m_chatKeys.constFind(memoryKey); it != m_chatKeys.cend())
        return it.value();
    return std::nullopt;
}

QCoro::Task<void> E2eeService::findChatKey(QString chatId, qint64 keyVersion, RequestOperation request,
                                           std::optional<Json> currentKeyResponse)
{
    if (!m_ownerUserId || !m_identity)
        co_return;
    const QString memoryKey = chatId + QLatin1Char(':') + versionText(keyVersion);
    // Copied before suspending, since initialize may set another owner while the store is read.
    const QString owner = *m_ownerUserId;
    const LifetimeToken alive = m_lifetime.token();
    const auto stored = co_await m_store->read(_chatKeyName(owner, chatId, keyVersion));
    if (stored) {
        auto key = decodeStoredKey(stored, kChatKeyBytes);
        // A damaged chat key raises an error and the server is not asked, unlike a damaged
        // identity, which is replaced.
        if (!key)
            throw FormatError(QStringLiteral("Ключ шифрования чата в защищённом хранилище повреждён."));
        m_chatKeys.insert(memoryKey, *key);
        co_return;
    }

    if (!currentKeyResponse) {
        currentKeyResponse = co_await request(QStringLiteral("GET"), currentKeyPath(chatId), std::nullopt);
        co_await alive.checkpoint();
    }
    const Json &response = json::requireObject(*currentKeyResponse, "текущий ключ чата");
    // The server is asked only for the current version. If version 2 is wanted and the answer says
    // 3, or names none, the search ends without a key.
    if (keyVersionOf(response) != keyVersion)
        co_return;
    const Json *envelope = json::objectOrNull(response, "envelope");
    // The identity is checked again because initialize may have reset it during the awaits above.
    if (!envelope || !m_identity)
        co_return;
    auto opened = openEnvelope(*envelope, sessionIdOf(response), chatId, keyVersion);
    if (!opened)
        co_return;
    co_await _storeChatKey(chatId, keyVersion, *opened);
}

QCoro::Task<void> E2eeService::_storeChatKey(QString chatId, qint64 keyVersion, QByteArray key)
{
    // Memory comes first, so the key stays usable in this session even if the store write fails.
    m_chatKeys.insert(chatId + QLatin1Char(':') + versionText(keyVersion), key);
    if (!m_ownerUserId)
        co_return;
    co_await m_store->write(_chatKeyName(*m_ownerUserId, chatId, keyVersion), e2ee::toBase64(key));
}

QCoro::Task<std::optional<ChatKey>> E2eeService::_resolveChatKey(QString chatId, RequestOperation request)
{
    if (!m_identity || !m_ownerUserId)
        co_return std::nullopt;

    const LifetimeToken alive = m_lifetime.token();
    // Asked on each call even when keys are in memory, because another device may have created a
    // newer version.
    const Json current = co_await request(QStringLiteral("GET"), currentKeyPath(chatId), std::nullopt);
    co_await alive.checkpoint();
    json::requireObject(current, "текущий ключ чата");
    qint64 newVersion = 1;
    if (const auto currentVersion = keyVersionOf(current)) {
        // Passing the answer along saves a second request for the same data.
        if (auto key = co_await _loadChatKey(chatId, *currentVersion, request, current))
            co_return ChatKey{*currentVersion, *key};
        // If version 3 exists but this session cannot open it, version 4 is created. A chat
        // without any key starts at 1.
        newVersion = *currentVersion + 1;
    }

    const Json devices = co_await request(QStringLiteral("GET"), chatPath(chatId, "/devices"), std::nullopt);
    co_await alive.checkpoint();
    const auto recipients = recipientsOf(devices);
    if (!recipients)
        co_return std::nullopt;

    // One key is shared by the whole chat; only its wrapping differs from device to device.
    QByteArray chatKey = crypto::randomBytes(kChatKeyBytes);
    Json envelopes = Json::array();
    for (const Recipient &recipient : *recipients)
        envelopes.push_back(wrapForRecipient(chatKey, recipient, chatId, newVersion));

    std::exception_ptr postFailure;
    try {
        co_await request(QStringLiteral("POST"), chatPath(chatId, "/keys"), newKeyBody(newVersion, std::move(envelopes)));
    } catch (...) {
        // Held until after the catch block, because the recovery below needs co_await.
        postFailure = std::current_exception();
    }
    co_await alive.checkpoint();
    if (!postFailure) {
        // The key is kept only once the server has accepted it, so a refused version is neither
        // cached nor stored.
        co_await _storeChatKey(chatId, newVersion, chatKey);
        co_return ChatKey{newVersion, chatKey};
    }
    crypto::wipe(chatKey);

    // Another device may have created this version first: settle on the one the server kept.
    const Json again = co_await request(QStringLiteral("GET"), currentKeyPath(chatId), std::nullopt);
    co_await alive.checkpoint();
    json::requireObject(again, "текущий ключ чата");
    const auto keptVersion = keyVersionOf(again);
    // No version exists on the server, so no other device won the race and the original error is
    // the one to report.
    if (!keptVersion)
        std::rethrow_exception(postFailure);
    // If two devices both post version 4 and this one is refused, it opens the envelope the other
    // made for it and returns that key. If it cannot, the result is nothing and no further version
    // is tried.
    auto key = co_await _loadChatKey(chatId, *keptVersion, request, again);
    if (!key)
        co_return std::nullopt;
    co_return ChatKey{*keptVersion, *key};
}

} // namespace kestalunid
