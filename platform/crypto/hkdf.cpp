/*
 * Derives key bytes in one call to OpenSSL's HKDF: check the length, fetch the algorithm, hand it
 * the four inputs as a parameter list and fill a buffer of the requested size, with each failure
 * thrown as an exception.
 */
#include "hkdf.h"

#include "aes_gcm.h"

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <memory>
#include <stdexcept>

namespace kestalunid::crypto {

namespace {

// OSSL_PARAM takes non-const pointers; the KDF only reads them.
void *mutableBytes(const QByteArray &data)
{
    return const_cast<char *>(data.constData());
}

} // namespace

QByteArray hkdfSha256(const QByteArray &inputKeyMaterial, const QByteArray &salt, const QByteArray &info,
                      int length)
{
    // Expansion numbers its 32-byte blocks with a single byte, so 255 blocks are the ceiling: 8160
    // bytes pass, 8161 throw.
    if (length <= 0 || length > 255 * 32)
        throw std::invalid_argument("HKDF-SHA-256 output length out of range");
    std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), &EVP_KDF_free);
    if (!kdf)
        throw std::runtime_error("HKDF unavailable");
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> context(EVP_KDF_CTX_new(kdf.get()), &EVP_KDF_CTX_free);
    if (!context)
        throw std::runtime_error("HKDF unavailable");

    char digest[] = "SHA256";
    // The entries only point at the arguments and at `digest`, which must stay alive until the
    // derivation returns. Size 0 lets OpenSSL measure the digest name itself.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, mutableBytes(inputKeyMaterial),
                                          static_cast<size_t>(inputKeyMaterial.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, mutableBytes(salt), static_cast<size_t>(salt.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, mutableBytes(info), static_cast<size_t>(info.size())),
        OSSL_PARAM_construct_end(),
    };
    QByteArray output(length, Qt::Uninitialized);
    if (EVP_KDF_derive(context.get(), reinterpret_cast<unsigned char *>(output.data()), static_cast<size_t>(length),
                       params) != 1) {
        // A failed derivation may have filled part of the buffer.
        wipe(output);
        throw std::runtime_error("HKDF derivation failed");
    }
    return output;
}

} // namespace kestalunid::crypto
