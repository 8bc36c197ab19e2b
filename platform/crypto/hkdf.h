#pragma once

#include <QByteArray>

namespace kestalunid::crypto {

// HKDF with HMAC-SHA-256 (RFC 5869): extract with the salt, expand with the info to
// `length` bytes (at most 255 * 32). Throws std::runtime_error when the derivation fails.
QByteArray hkdfSha256(const QByteArray &inputKeyMaterial, const QByteArray &salt, const QByteArray &info,
                      int length);

} // namespace kestalunid::crypto
