/*
 * Wraps OpenSSL's raw-key calls for X25519, turning 32-byte arrays into key objects and back.
 * Every pair is built through fromPrivateKey, which computes the public half once and keeps it as
 * bytes, while sharedSecret combines the held private key with a temporary key made from the
 * peer's bytes. Lengths are checked before OpenSSL sees a buffer, and OpenSSL failures become
 * exceptions.
 */
#include "x25519.h"

#include "aes_gcm.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace kestalunid::crypto {

namespace {

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

} // namespace

void X25519KeyPair::KeyDeleter::operator()(evp_pkey_st *key) const
{
    EVP_PKEY_free(key);
}

X25519KeyPair::X25519KeyPair(std::unique_ptr<evp_pkey_st, KeyDeleter> key, QByteArray publicKey)
    : m_key(std::move(key)), m_publicKey(std::move(publicKey))
{
}

// Moving hands over the OpenSSL key, so the source is left with a null one and must not be asked
// for its private key or a shared secret.
X25519KeyPair::X25519KeyPair(X25519KeyPair &&) noexcept = default;
X25519KeyPair &X25519KeyPair::operator=(X25519KeyPair &&) noexcept = default;
X25519KeyPair::~X25519KeyPair() = default;

X25519KeyPair X25519KeyPair::fromPrivateKey(const QByteArray &privateKey)
{
    if (privateKey.size() != kX25519KeyBytes)
        throw std::invalid_argument("X25519 needs a 32-byte private key");
    std::unique_ptr<evp_pkey_st, KeyDeleter> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytes(privateKey), kX25519KeyBytes));
    if (!key)
        throw std::runtime_error("X25519 key unavailable");
    QByteArray publicKey(kX25519KeyBytes, Qt::Uninitialized);
    // Goes in as the room in the buffer and comes back as the bytes written, hence the second
    // check after the call.
    size_t length = kX25519KeyBytes;
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char *>(publicKey.data()), &length) != 1
        || length != kX25519KeyBytes)
        throw std::runtime_error("X25519 public key unavailable");
    return X25519KeyPair(std::move(key), std::move(publicKey));
}

X25519KeyPair X25519KeyPair::generate()
{
    QByteArray scalar = randomBytes(kX25519KeyBytes);
    clampX25519Scalar(scalar);
    X25519KeyPair pair = fromPrivateKey(scalar);
    wipe(scalar);
    return pair;
}

QByteArray X25519KeyPair::privateKey() const
{
    QByteArray scalar(kX25519KeyBytes, Qt::Uninitialized);
    size_t length = kX25519KeyBytes;
    if (EVP_PKEY_get_raw_private_key(m_key.get(), reinterpret_cast<unsigned char *>(scalar.data()), &length) != 1
        || length != kX25519KeyBytes) {
        wipe(scalar);
        throw std::runtime_error("X25519 private key unavailable");
    }
    return scalar;
}

QByteArray X25519KeyPair::sharedSecret(const QByteArray &peerPublicKey) const
{
    if (peerPublicKey.size() != kX25519KeyBytes)
        throw std::invalid_argument("X25519 needs a 32-byte public key");
    std::unique_ptr<evp_pkey_st, KeyDeleter> peer(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, bytes(peerPublicKey), kX25519KeyBytes));
    PkeyContext context(EVP_PKEY_CTX_new(m_key.get(), nullptr), &EVP_PKEY_CTX_free);
    QByteArray secret(kX25519KeyBytes, Qt::Uninitialized);
    size_t length = kX25519KeyBytes;
    // The chain stops at the first failure, so a null peer or context never reaches the derive
    // calls, which OpenSSL requires in this order: init, set peer, derive.
    const bool ok = peer && context && EVP_PKEY_derive_init(context.get()) == 1
        && EVP_PKEY_derive_set_peer(context.get(), peer.get()) == 1
        && EVP_PKEY_derive(context.get(), reinterpret_cast<unsigned char *>(secret.data()), &length) == 1
        && length == kX25519KeyBytes;
    if (!ok) {
        wipe(secret);
        throw std::runtime_error("X25519 key agreement failed");
    }
    return secret;
}

void clampX25519Scalar(QByteArray &scalar)
{
    if (scalar.size() != kX25519KeyBytes)
        throw std::invalid_argument("X25519 needs a 32-byte scalar");
    // Clearing the low three bits makes the scalar a multiple of 8: 0xFF becomes 0xF8.
    scalar[0] = static_cast<char>(static_cast<unsigned char>(scalar[0]) & 248);
    // The top bit is cleared and the next one set: 0xFF becomes 0x7F and 0x00 becomes 0x40.
    scalar[31] = static_cast<char>((static_cast<unsigned char>(scalar[31]) & 127) | 64);
}

} // namespace kestalunid::crypto
