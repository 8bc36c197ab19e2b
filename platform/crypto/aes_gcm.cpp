/*
 * Encrypts and authenticates byte arrays with AES-256-GCM through OpenSSL, either into a new
 * buffer or over the caller's own. All four operations take the same path: check sizes, set up a
 * context, feed the associated data, feed the text, then finish with the tag. Sealing reports
 * failure by throwing. Opening reports a failed check through its return value and erases what it
 * had decrypted, so unverified plaintext does not reach the caller. A key or nonce of the wrong
 * size throws in both directions.
 */
#include "aes_gcm.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <limits>
#include <memory>
#include <stdexcept>

namespace kestalunid::crypto {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The smart pointer frees the context on every way out, including the exceptions thrown by the
// callers.
CipherContext newContext()
{
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context)
        throw std::runtime_error("cipher context unavailable");
    return context;
}

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

// OpenSSL receives the key and nonce as bare pointers without lengths, so a short array would be
// read past its end; this check must come before any of those calls.
void checkSizes(const QByteArray &key, const QByteArray &nonce)
{
    if (key.size() != kAesKeyBytes || nonce.size() != kGcmNonceBytes)
        throw std::invalid_argument("AES-256-GCM needs a 32-byte key and a 12-byte nonce");
}

// EVP update lengths are ints: large buffers go through in chunks.
template <typename Step>
bool inChunks(const QByteArray &data, Step step)
{
    // 2^30 fits an int, whose maximum is 2^31 - 1. A buffer of 2.5 GiB goes through as 1 GiB at
    // offset 0, 1 GiB at 2^30 and 0.5 GiB at 2^31. Empty data calls the step not once and counts
    // as success.
    constexpr qsizetype chunk = 1 << 30;
    for (qsizetype offset = 0; offset < data.size(); offset += chunk) {
        const int length = static_cast<int>(std::min(chunk, data.size() - offset));
        if (!step(bytes(data) + offset, length, offset))
            return false;
    }
    return true;
}

} // namespace

QByteArray randomBytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    // The array starts uninitialised, so a failed fill must throw: its contents would not be
    // random. A count of zero skips the generator and gives an empty array.
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), count) != 1)
        throw std::runtime_error("secure random source failed");
    return out;
}

// The caller must never use the same nonce twice with one key, since that breaks GCM's secrecy and
// its authentication; nothing here checks for it.
Sealed sealAesGcm(const QByteArray &key, const QByteArray &nonce, const QByteArray &plaintext,
                  const QByteArray &associatedData)
{
    checkSizes(key, nonce);
    auto context = newContext();
    int length = 0;
    Sealed sealed;
    // GCM adds no padding, so the ciphertext is exactly as long as the plaintext and chunk offsets
    // are the same in both.
    sealed.ciphertext.resize(plaintext.size());
    auto *out = reinterpret_cast<unsigned char *>(sealed.ciphertext.data());
    // The order matters: choose the cipher, set the nonce length, and only then hand over key and
    // nonce, which are read according to those settings.
    bool ok = EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kGcmNonceBytes, nullptr) == 1
        && EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce)) == 1;
    // A null output pointer tells OpenSSL that this is associated data: authenticated but not
    // encrypted. It has to be fed before any of the text.
    ok = ok && inChunks(associatedData, [&](const unsigned char *in, int size, qsizetype) {
             return EVP_EncryptUpdate(context.get(), nullptr, &length, in, size) == 1;
         });
    ok = ok && inChunks(plaintext, [&](const unsigned char *in, int size, qsizetype offset) {
             return EVP_EncryptUpdate(context.get(), out + offset, &length, in, size) == 1;
         });
    // Writes no bytes in GCM, so pointing at the end of the buffer is fine; it completes the tag,
    // which can be fetched only afterwards.
    ok = ok && EVP_EncryptFinal_ex(context.get(), out + plaintext.size(), &length) == 1;
    sealed.tag.resize(kGcmTagBytes);
    ok = ok && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagBytes, sealed.tag.data()) == 1;
    if (!ok)
        throw std::runtime_error("AES-256-GCM sealing failed");
    return sealed;
}

std::optional<QByteArray> openAesGcm(const QByteArray &key, const QByteArray &nonce, const QByteArray &ciphertext,
                                     const QByteArray &tag, const QByteArray &associatedData)
{
    checkSizes(key, nonce);
    // OpenSSL would also take a shorter tag and compare fewer bytes, so the full length is
    // demanded here. A wrong length counts as a failed check, not as a caller's error.
    if (tag.size() != kGcmTagBytes)
        return std::nullopt;
    auto context = newContext();
    int length = 0;
    QByteArray plaintext(ciphertext.size(), Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(plaintext.data());
    bool ok = EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kGcmNonceBytes, nullptr) == 1
        && EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce)) == 1;
    ok = ok && inChunks(associatedData, [&](const unsigned char *in, int size, qsizetype) {
             return EVP_DecryptUpdate(context.get(), nullptr, &length, in, size) == 1;
         });
    ok = ok && inChunks(ciphertext, [&](const unsigned char *in, int size, qsizetype offset) {
             return EVP_DecryptUpdate(context.get(), out + offset, &length, in, size) == 1;
         });
    // The control call takes a non-const pointer, hence the copy.
    QByteArray tagCopy = tag;
    ok = ok && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagBytes, tagCopy.data()) == 1;
    // The tag is compared here. Until this succeeds the decrypted bytes are unverified, and a
    // wrong key, nonce, tag or associated data, or altered ciphertext, makes it fail.
    ok = ok && EVP_DecryptFinal_ex(context.get(), out + ciphertext.size(), &length) == 1;
    if (!ok) {
        wipe(plaintext);
        return std::nullopt;
    }
    return plaintext;
}

QByteArray sealAesGcmInPlace(const QByteArray &key, const QByteArray &nonce, QByteArray &data,
                             const QByteArray &associatedData)
{
    checkSizes(key, nonce);
    auto context = newContext();
    int length = 0;
    // Calling data() detaches a shared array first, so other holders keep their plaintext. The
    // pointer stays valid because the steps below only read the array through const access and do
    // not resize it.
    auto *buffer = reinterpret_cast<unsigned char *>(data.data());
    bool ok = EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kGcmNonceBytes, nullptr) == 1
        && EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce)) == 1;
    ok = ok && inChunks(associatedData, [&](const unsigned char *in, int size, qsizetype) {
             return EVP_EncryptUpdate(context.get(), nullptr, &length, in, size) == 1;
         });
    // GCM is a stream mode: input and output may be the same bytes.
    ok = ok && inChunks(data, [&](const unsigned char *, int size, qsizetype offset) {
             return EVP_EncryptUpdate(context.get(), buffer + offset, &length, buffer + offset, size) == 1;
         });
    ok = ok && EVP_EncryptFinal_ex(context.get(), buffer + data.size(), &length) == 1;
    QByteArray tag(kGcmTagBytes, Qt::Uninitialized);
    ok = ok && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagBytes, tag.data()) == 1;
    // If this throws, the buffer may already be partly encrypted and should not be used as
    // plaintext.
    if (!ok)
        throw std::runtime_error("AES-256-GCM sealing failed");
    // The tag is returned apart from the data; both are needed to open it again.
    return tag;
}

bool openAesGcmInPlace(const QByteArray &key, const QByteArray &nonce, QByteArray &data, const QByteArray &tag,
                       const QByteArray &associatedData)
{
    checkSizes(key, nonce);
    // This early return leaves the data as it was, unlike a failed check further down, which
    // empties it.
    if (tag.size() != kGcmTagBytes)
        return false;
    auto context = newContext();
    int length = 0;
    auto *buffer = reinterpret_cast<unsigned char *>(data.data());
    bool ok = EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kGcmNonceBytes, nullptr) == 1
        && EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce)) == 1;
    ok = ok && inChunks(associatedData, [&](const unsigned char *in, int size, qsizetype) {
             return EVP_DecryptUpdate(context.get(), nullptr, &length, in, size) == 1;
         });
    ok = ok && inChunks(data, [&](const unsigned char *, int size, qsizetype offset) {
             return EVP_DecryptUpdate(context.get(), buffer + offset, &length, buffer + offset, size) == 1;
         });
    QByteArray tagCopy = tag;
    ok = ok && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagBytes, tagCopy.data()) == 1;
    ok = ok && EVP_DecryptFinal_ex(context.get(), buffer + data.size(), &length) == 1;
    // The plaintext has overwritten the ciphertext by now, so after a failure neither remains: the
    // array is erased and left empty.
    if (!ok)
        wipe(data);
    return ok;
}

// OPENSSL_cleanse is used because a plain memset before release may be optimised away. The
// detached test also matters for data(), which would otherwise make a fresh copy and erase that
// instead of the original.
void wipe(QByteArray &secret)
{
    // A buffer shared with another holder is left to that holder.
    if (!secret.isEmpty() && secret.isDetached())
        OPENSSL_cleanse(secret.data(), static_cast<size_t>(secret.size()));
    secret.clear();
}

} // namespace kestalunid::crypto
