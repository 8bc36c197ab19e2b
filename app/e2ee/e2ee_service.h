#pragma once

// End-to-end encryption of one device: its X25519 identity, the versioned chat keys (found
// in memory, in the protected store, or opened from the server's key envelope for this
// session, or created and wrapped for every eligible session), and the sealing and opening
// of texts, files and file metadata under them with AES-256-GCM.
//
// Sealing yields nothing when the chat has no usable key (the caller sends in the clear);
// opening yields nothing when the key is missing or authentication fails (the caller shows
// a placeholder). Server (ApiFailure), store (StoreError) and format (FormatError) errors
// are raised. No key material ever reaches an error text.

#include "e2ee_payload.h"

#include "base/async/lifetime.h"
#include "base/json/json.h"
#include "platform/crypto/x25519.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kestalunid {

class SecureStore;
class SharedOperation;

// How the service reaches the server: AppState::request bound to its AppState (method,
// path below the API base, optional JSON body; the decoded answer or an ApiFailure).
using RequestOperation = std::function<QCoro::Task<Json>(QString method, QString path, std::optional<Json> body)>;

struct ChatKey {
    qint64 version = 0;
    QByteArray key; // 32 bytes
};

class E2eeService {
public:
    explicit E2eeService(std::shared_ptr<SecureStore> store);
    ~E2eeService();
    E2eeService(const E2eeService &) = delete;
    E2eeService &operator=(const E2eeService &) = delete;

    // Loads (or creates and stores) the identity of the user and publishes its public key.
    QCoro::Task<void> initialize(QString userId, RequestOperation request);

    // ---- Sealing and opening ----------------------------------------------------------
    QCoro::Task<std::optional<E2eePayload>> encryptText(QString chatId, QString senderId, QString clientId,
                                                        QString plaintext, RequestOperation request);
    QCoro::Task<std::optional<QString>> decryptText(QString chatId, QString senderId, QString clientId,
                                                    E2eePayload payload, RequestOperation request);
    // `metadata` is the document {"name", "mimeType", "size", ...} sealed beside the file.
    // Files are sealed and opened on a worker thread; bytes handed over with std::move are
    // sealed (or opened) where they lie instead of in a second buffer of the file's size.
    QCoro::Task<std::optional<E2eeFilePayload>> encryptFile(QString chatId, QByteArray bytes, Json metadata,
                                                            RequestOperation request);
    QCoro::Task<std::optional<QByteArray>> decryptFile(QString chatId, qint64 keyVersion, QString fileId,
                                                       QString nonce, QString mac, QByteArray sealedBytes,
                                                       RequestOperation request);
    // Nothing also when the opened document is valid JSON but not an object.
    QCoro::Task<std::optional<Json>> decryptFileMetadata(QString chatId, qint64 keyVersion, QString fileId,
                                                         QString metadataNonce, QString metadataCiphertext,
                                                         QString metadataMac, RequestOperation request);

    // ---- Chat keys ------------------------------------------------------------------------
    // The chat's current key, creating the next version when this session cannot open one.
    QCoro::Task<std::optional<ChatKey>> _resolveChatKey(QString chatId, RequestOperation request);
    // One version of a chat key from memory, the store, or the current-key response (fetched
    // unless given).
    QCoro::Task<std::optional<QByteArray>> _loadChatKey(QString chatId, qint64 keyVersion, RequestOperation request,
                                                        std::optional<Json> currentKeyResponse = std::nullopt);
    QCoro::Task<void> _storeChatKey(QString chatId, qint64 keyVersion, QByteArray key);
    static QByteArray _deriveWrappingKey(const QByteArray &sharedSecret, const QString &chatId, qint64 keyVersion);

    static QString _privateKeyName(const QString &userId);
    static QString _publicKeyName(const QString &userId);
    static QString _chatKeyName(const QString &userId, const QString &chatId, qint64 keyVersion);

    // Associated data binding each sealed item to its place.
    static QByteArray _keyEnvelopeAad(const QString &chatId, qint64 keyVersion, const QString &recipientSessionId);
    static QByteArray _messageAad(const QString &chatId, const QString &senderId, const QString &clientId,
                                  qint64 keyVersion);
    static QByteArray _fileAad(const QString &chatId, const QString &fileId, qint64 keyVersion);
    static QByteArray _fileMetadataAad(const QString &chatId, const QString &fileId, qint64 keyVersion);

    // A server-supplied key fingerprint for display: upper case, the first four groups of four.
    static QString _shortFingerprint(const QString &fingerprint);

    bool hasIdentity() const { return m_identity != nullptr; }
    const std::optional<QString> &ownerUserId() const { return m_ownerUserId; }
    // Empty until `initialize` has completed.
    QByteArray identityPublicKey() const;

private:
    QCoro::Task<void> loadOrCreateIdentity(QString userId);
    // The store, then the server's envelope for this session; a key found lands in m_chatKeys.
    QCoro::Task<void> findChatKey(QString chatId, qint64 keyVersion, RequestOperation request,
                                  std::optional<Json> currentKeyResponse);
    std::optional<QByteArray> lookupChatKey(const QString &memoryKey) const;
    // Opens the envelope of a current-key response, or nothing.
    std::optional<QByteArray> openEnvelope(const Json &envelope, const QString &sessionId, const QString &chatId,
                                           qint64 keyVersion) const;

    // Ended first when the service goes (its client was dropped): work resumed by the server or
    // a shared key search stops at its next checkpoint instead of going on here, and the store's
    // answers (bound to it) are not handed on at all.
    Lifetime m_lifetime;
    std::shared_ptr<SecureStore> m_store;
    std::unique_ptr<crypto::X25519KeyPair> m_identity;
    std::optional<QString> m_ownerUserId;
    QHash<QString, QByteArray> m_chatKeys; // chat id + ":" + version → key; never cleared
    QHash<QString, std::shared_ptr<SharedOperation>> m_keySearches; // same keys, searches in flight
};

} // namespace kestalunid
