#pragma once

#include <QByteArray>
#include <optional>

namespace kestalunid::crypto {

constexpr int kAesKeyBytes = 32;
constexpr int kGcmNonceBytes = 12;
constexpr int kGcmTagBytes = 16;

struct Sealed {
    QByteArray ciphertext;
    QByteArray tag;
};

// Cryptographically secure random bytes; throws std::runtime_error when the source fails.
QByteArray randomBytes(int count);

// AES-256-GCM with a 12-byte nonce and a 16-byte tag kept apart from the ciphertext.
Sealed sealAesGcm(const QByteArray &key, const QByteArray &nonce, const QByteArray &plaintext,
                  const QByteArray &associatedData);
// nullopt when the tag does not authenticate (wrong key, nonce, data or tampering).
std::optional<QByteArray> openAesGcm(const QByteArray &key, const QByteArray &nonce, const QByteArray &ciphertext,
                                     const QByteArray &tag, const QByteArray &associatedData);

// The same, on a buffer the caller gives up: `data` is turned into the ciphertext (or the
// plaintext) where it lies, so a large file needs no second buffer of its size. A buffer
// shared with another QByteArray is copied first, as any write to it would. When opening
// fails, `data` is wiped and emptied.
QByteArray sealAesGcmInPlace(const QByteArray &key, const QByteArray &nonce, QByteArray &data,
                             const QByteArray &associatedData);
bool openAesGcmInPlace(const QByteArray &key, const QByteArray &nonce, QByteArray &data, const QByteArray &tag,
                       const QByteArray &associatedData);

// Overwrites key material before the buffer is released.
void wipe(QByteArray &secret);

} // namespace kestalunid::crypto
