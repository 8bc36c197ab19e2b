#pragma once

// X25519 key agreement (Curve25519 Diffie-Hellman) on raw 32-byte keys.

#include <QByteArray>

#include <memory>

struct evp_pkey_st;

namespace kestalunid::crypto {

constexpr int kX25519KeyBytes = 32;

// A key pair whose private half stays inside OpenSSL; the public half is kept as bytes.
class X25519KeyPair {
public:
    // Builds the pair from 32 private-key bytes (clamped or not: the scalar is clamped when
    // used). Throws std::invalid_argument for another length.
    static X25519KeyPair fromPrivateKey(const QByteArray &privateKey);
    // A new pair from 32 bytes of the secure random source, clamped as key generation does.
    static X25519KeyPair generate();

    X25519KeyPair(X25519KeyPair &&) noexcept;
    X25519KeyPair &operator=(X25519KeyPair &&) noexcept;
    ~X25519KeyPair();

    const QByteArray &publicKey() const { return m_publicKey; }
    // The private scalar bytes, for the protected store only; the caller wipes its copy.
    QByteArray privateKey() const;
    // The shared secret with a peer's 32-byte public key. Throws std::invalid_argument for a
    // key of another length and std::runtime_error when the agreement fails (a low-order
    // point gives an all-zero secret, which OpenSSL refuses).
    QByteArray sharedSecret(const QByteArray &peerPublicKey) const;

private:
    struct KeyDeleter {
        void operator()(evp_pkey_st *key) const;
    };
    X25519KeyPair(std::unique_ptr<evp_pkey_st, KeyDeleter> key, QByteArray publicKey);

    std::unique_ptr<evp_pkey_st, KeyDeleter> m_key;
    QByteArray m_publicKey;
};

// Clears the bits of a scalar that X25519 ignores or fixes (RFC 7748, section 5).
void clampX25519Scalar(QByteArray &scalar);

} // namespace kestalunid::crypto
