// E2eeService: sealing and opening of texts, files and file metadata under the chat key.

#include "e2ee_service.h"

#include "base/async/off_thread.h"
#include "platform/crypto/aes_gcm.h"

#include <QStringDecoder>

namespace kestalunid {

namespace {

// Seals and opens message texts, files and file metadata with AES-GCM under a versioned chat key.
// Sealing asks _resolveChatKey for the current key, while opening asks _loadChatKey for the
// version the item names. Both sides then rebuild the same associated data from the chat id, the
// item's own ids and the key version, so an item opened with a different id or version fails
// authentication. A missing key or failed authentication gives nullopt, whereas malformed Base64,
// UTF-8 or JSON raises FormatError. File bodies are processed on a worker thread that gets its own
// captured values and touches no service state.
constexpr int kFileIdBytes = 18;

// Strict UTF-8: an authenticated plaintext that is not UTF-8 is malformed, not replaced.
// A leading byte-order mark is part of the text and kept.
QString decodeUtf8Strictly(const QByteArray &bytes, const QString &what)
{
    // Stateless makes a sequence cut off at the end of the input count as an error, instead of
    // being held back for a next call. ConvertInitialBom keeps the mark that the decoder would
    // otherwise drop.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // Decoding runs when the result is converted to QString, so hasError means something only
    // after this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw FormatError(QStringLiteral("Неверный формат зашифрованных данных: %1 не в кодировке UTF-8.").arg(what));
    return text;
}

// Decoded nonce and tag; nothing when their sizes cannot authenticate (treated like a
// changed byte: the item does not open).
struct NonceAndTag {
    QByteArray nonce;
    QByteArray tag;
};

// Text that is not Base64 throws from fromBase64, while valid Base64 of the wrong length gives
// nullopt. A nonce that decodes to 11 bytes therefore opens nothing instead of raising an error.
std::optional<NonceAndTag> nonceAndTag(const QString &nonceText, const char *nonceField, const QString &tagText,
                                       const char *tagField)
{
    NonceAndTag parts{e2ee::fromBase64(nonceText, nonceField), e2ee::fromBase64(tagText, tagField)};
    if (parts.nonce.size() != crypto::kGcmNonceBytes || parts.tag.size() != crypto::kGcmTagBytes)
        return std::nullopt;
    return parts;
}

// 18 bytes are 144 bits, which is exactly 24 Base64 characters of 6 bits, so there is no padding
// to omit. Another byte count would change the id length that the payload documents.
QString newFileId()
{
    return QString::fromLatin1(crypto::randomBytes(kFileIdBytes)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

// The key version goes into both the associated data and the payload, because decryptText rebuilds
// the former from the latter.
QCoro::Task<std::optional<E2eePayload>> E2eeService::encryptText(QString chatId, QString senderId, QString clientId,
                                                                 QString plaintext, RequestOperation request)
{
    const auto chatKey = co_await _resolveChatKey(chatId, std::move(request));
    if (!chatKey)
        co_return std::nullopt;
    // GCM must not see the same nonce twice under one key, so each call draws a new one.
    const QByteArray nonce = crypto::randomBytes(crypto::kGcmNonceBytes);
    const crypto::Sealed sealed = crypto::sealAesGcm(chatKey->key, nonce, plaintext.toUtf8(),
                                                     _messageAad(chatId, senderId, clientId, chatKey->version));
    // The values are matched to the members by position. Three of them are QStrings, so a changed
    // order would still compile.
    co_return E2eePayload{chatKey->version, e2ee::toBase64(nonce), e2ee::toBase64(sealed.ciphertext),
                          e2ee::toBase64(sealed.tag)};
}

// The key is looked up before the payload texts are decoded, so a malformed payload under an
// unknown key yields nothing rather than FormatError.
QCoro::Task<std::optional<QString>> E2eeService::decryptText(QString chatId, QString senderId, QString clientId,
                                                             E2eePayload payload, RequestOperation request)
{
    const auto key = co_await _loadChatKey(chatId, payload.keyVersion, std::move(request));
    if (!key)
        co_return std::nullopt;
    const QByteArray ciphertext = e2ee::fromBase64(payload.ciphertext, "ciphertext");
    const auto parts = nonceAndTag(payload.nonce, "nonce", payload.mac, "mac");
    if (!parts)
        co_return std::nullopt;
    QByteArray opened;
    {
        auto result = crypto::openAesGcm(*key, parts->nonce, ciphertext, parts->tag,
                                         _messageAad(chatId, senderId, clientId, payload.keyVersion));
        if (!result)
            co_return std::nullopt;
        opened = std::move(*result);
    }
    co_return decodeUtf8Strictly(opened, QStringLiteral("текст сообщения"));
}

QCoro::Task<std::optional<E2eeFilePayload>> E2eeService::encryptFile(QString chatId, QByteArray bytes, Json metadata,
                                                                     RequestOperation request)
{
    const auto chatKey = co_await _resolveChatKey(chatId, std::move(request));
    if (!chatKey)
        co_return std::nullopt;
    const QString fileId = newFileId();
    const QByteArray metadataBytes = dumpJson(metadata);
    // Both associated data values share the chat, file id and version but differ in their prefix,
    // so the sealed metadata cannot be opened as the file or the reverse.
    const QByteArray fileAad = _fileAad(chatId, fileId, chatKey->version);
    const QByteArray metadataAad = _fileMetadataAad(chatId, fileId, chatKey->version);
    const QByteArray key = chatKey->key;

    // One AES-GCM pass over the whole file, on a worker so the window stays responsive, and
    // in place when the caller handed the bytes over. The future is made in its own
    // statement: GCC 12 destroys closure temporaries of a co_await expression twice.
    QFuture<E2eeFilePayload> sealing = runOffThread(
        [key, bytes = std::move(bytes), metadataBytes, fileAad, metadataAad]() mutable {
            E2eeFilePayload sealed;
            // File and metadata are sealed under the same key, so each needs its own nonce.
            const QByteArray fileNonce = crypto::randomBytes(crypto::kGcmNonceBytes);
            // From here on bytes holds the ciphertext and the plaintext is gone from this buffer.
            // It may be moved into the result only after this step.
            const QByteArray fileTag = crypto::sealAesGcmInPlace(key, fileNonce, bytes, fileAad);
            const QByteArray metadataNonce = crypto::randomBytes(crypto::kGcmNonceBytes);
            const crypto::Sealed metadataSealed = crypto::sealAesGcm(key, metadataNonce, metadataBytes, metadataAad);
            sealed.sealedBytes = std::move(bytes);
            sealed.nonce = e2ee::toBase64(fileNonce);
            sealed.mac = e2ee::toBase64(fileTag);
            sealed.metadataNonce = e2ee::toBase64(metadataNonce);
            sealed.metadataCiphertext = e2ee::toBase64(metadataSealed.ciphertext);
            sealed.metadataMac = e2ee::toBase64(metadataSealed.tag);
            return sealed;
        });
    E2eeFilePayload payload = co_await takeOffThreadResult(std::move(sealing));
    // The worker leaves these two fields unset. They must equal the version and file id used in
    // the associated data above, or the file will not open again.
    payload.keyVersion = chatKey->version;
    payload.fileId = fileId;
    co_return payload;
}

QCoro::Task<std::optional<QByteArray>> E2eeService::decryptFile(QString chatId, qint64 keyVersion, QString fileId,
                                                                QString nonce, QString mac, QByteArray sealedBytes,
                                                                RequestOperation request)
{
    const auto key = co_await _loadChatKey(chatId, keyVersion, std::move(request));
    if (!key)
        co_return std::nullopt;
    const auto parts = nonceAndTag(nonce, "nonce", mac, "mac");
    if (!parts)
        co_return std::nullopt;
    const QByteArray chatKey = *key;
    const QByteArray aad = _fileAad(chatId, fileId, keyVersion);
    const NonceAndTag nonceTag = *parts;
    // The buffer is moved into the closure and opened there, which is why the lambda is mutable.
    QFuture<std::optional<QByteArray>> opening =
        runOffThread([chatKey, nonceTag, sealedBytes = std::move(sealedBytes), aad]() mutable -> std::optional<QByteArray> {
            // On failure the buffer is dropped with the closure, so no unauthenticated bytes reach
            // the caller.
            if (!crypto::openAesGcmInPlace(chatKey, nonceTag.nonce, sealedBytes, nonceTag.tag, aad))
                return std::nullopt;
            return std::move(sealedBytes);
        });
    co_return co_await takeOffThreadResult(std::move(opening));
}

QCoro::Task<std::optional<Json>> E2eeService::decryptFileMetadata(QString chatId, qint64 keyVersion, QString fileId,
                                                                  QString metadataNonce, QString metadataCiphertext,
                                                                  QString metadataMac, RequestOperation request)
{
    const auto key = co_await _loadChatKey(chatId, keyVersion, std::move(request));
    if (!key)
        co_return std::nullopt;
    const QByteArray ciphertext = e2ee::fromBase64(metadataCiphertext, "metadataCiphertext");
    const auto parts = nonceAndTag(metadataNonce, "metadataNonce", metadataMac, "metadataMac");
    if (!parts)
        co_return std::nullopt;
    const auto opened = crypto::openAesGcm(*key, parts->nonce, ciphertext, parts->tag,
                                           _fileMetadataAad(chatId, fileId, keyVersion));
    if (!opened)
        co_return std::nullopt;
    // The bytes have already passed authentication here, so a failure from this point on means the
    // sealing side wrote a malformed document.
    const QString text = decodeUtf8Strictly(*opened, QStringLiteral("описание файла"));
    const auto document = parseJson(text.toUtf8());
    if (!document)
        throw FormatError(QStringLiteral("Неверный формат зашифрованных данных: описание файла не является JSON."));
    // Valid JSON such as a list or a number gives nothing, unlike text that does not parse, which
    // throws above.
    if (!document->is_object())
        co_return std::nullopt;
    co_return *document;
}

} // namespace kestalunid
