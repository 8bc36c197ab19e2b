/*
 * Makes and loads a two-certificate TLS identity kept in one folder as ca.pem, server.pem and
 * server.key. LocalCertificates::ensure reuses the files when all three exist; otherwise create
 * generates two key pairs, signs the leaf with the CA key and writes the set. Either way the
 * result is parsed back from disk, so new and reused sets take the same path. The CA's private key
 * lives only inside create and is not written, so a stored CA cannot sign another leaf.
 * serverConfiguration turns a loaded result into Qt settings for the server side.
 */
#include "local_certificates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace kestalunid {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

// Holds null when generation fails, which create checks. ensure parses server.key as QSsl::Ec, so
// a change of key type here needs the same change there.
Key newKey()
{
    return Key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
}

// Builds one extension from OpenSSL's textual syntax. The certificate must already hold its public
// key, because the value "hash" for the subject key identifier is computed from it.
bool addExtension(X509 *certificate, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        return false;
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    // X509_add_ext stores a copy, so this object is freed whether or not the add worked.
    X509_EXTENSION_free(extension);
    return added;
}

// A null issuer means self-signed, and then issuerKey must be the private half of key itself. A
// failed extension or signature gives a null certificate, so callers test the result.
Certificate makeCertificate(EVP_PKEY *key, const char *commonName, X509 *issuer, EVP_PKEY *issuerKey, long serial,
                            bool authority)
{
    Certificate certificate(X509_new(), &X509_free);
    // X.509 versions count from zero: 2 means v3, the version that allows extensions.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
    // Both times are relative to now. The start lies an hour back, so a peer whose clock runs
    // slightly behind still accepts a new certificate; the end is 157,680,000 seconds (five
    // 365-day years) ahead.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 60L * 60 * 24 * 365 * 5);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME *name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Kestalunid local"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
    // The subject name has to be complete by now: for a self-signed certificate the issuer name is
    // copied from it.
    X509 *signer = issuer ? issuer : certificate.get();
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer));
    bool ok = true;
    if (authority) {
        ok = addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:TRUE")
            && addExtension(certificate.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign")
            && addExtension(certificate.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        // Clients match the host they dialled against the subject alternative names, so connecting
        // by another name or address fails verification even with the CA trusted.
        ok = addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:FALSE")
            && addExtension(certificate.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment")
            && addExtension(certificate.get(), signer, NID_ext_key_usage, "serverAuth")
            && addExtension(certificate.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
    }
    // Signing comes last because the signature covers all the fields above. X509_sign returns the
    // signature length, or zero on failure.
    if (!ok || X509_sign(certificate.get(), issuerKey, EVP_sha256()) == 0)
        return Certificate(nullptr, &X509_free);
    return certificate;
}

// Encodes into memory first, so a failed encoding leaves an existing file untouched.
bool writePem(const QString &path, const std::function<int(BIO *)> &write)
{
    Bio bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || write(bio.get()) != 1)
        return false;
    char *data = nullptr;
    // data points into the BIO's own buffer: it is valid only while bio lives and is not freed
    // separately.
    const long length = BIO_get_mem_data(bio.get(), &data);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Access is narrowed to the owner before the content goes in, since this helper also writes
    // the private key.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.write(data, length) == length;
}

bool create(const QString &folder)
{
    Key caKey = newKey();
    Key leafKey = newKey();
    if (!caKey || !leafKey)
        return false;
    // A name of its own per CA: TLS stacks pick the trusted CA by subject, so two local CAs
    // with one name (an older data folder, another test) would shadow each other.
    const QByteArray caName = "Kestalunid local CA " + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    Certificate ca = makeCertificate(caKey.get(), caName.constData(), nullptr, caKey.get(), 1, true);
    if (!ca)
        return false;
    // The CA signs the leaf, with serial 2 because serials must differ under one issuer and the CA
    // itself took 1.
    Certificate leaf = makeCertificate(leafKey.get(), "localhost", ca.get(), caKey.get(), 2, false);
    if (!leaf)
        return false;
    const QDir dir(folder);
    // The chain stops at the first failed write. In a new folder a failure on either certificate
    // leaves server.key absent, so the next ensure starts over.
    return writePem(dir.filePath(QStringLiteral("ca.pem")), [&](BIO *b) { return PEM_write_bio_X509(b, ca.get()); })
        && writePem(dir.filePath(QStringLiteral("server.pem")), [&](BIO *b) { return PEM_write_bio_X509(b, leaf.get()); })
        && writePem(dir.filePath(QStringLiteral("server.key")), [&](BIO *b) {
               return PEM_write_bio_PrivateKey(b, leafKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
           });
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

std::optional<LocalCertificates> LocalCertificates::ensure(const QString &folder, QString *error)
{
    const QDir dir(folder);
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(folder);
        return std::nullopt;
    }
    const QString caPath = dir.filePath(QStringLiteral("ca.pem"));
    // The files only work as a set, so one missing file causes all three to be replaced. Clients
    // that trusted the earlier ca.pem then need the new one.
    const bool present = QFileInfo::exists(caPath) && QFileInfo::exists(dir.filePath(QStringLiteral("server.pem")))
        && QFileInfo::exists(dir.filePath(QStringLiteral("server.key")));
    if (!present && !create(folder)) {
        if (error)
            *error = QStringLiteral("cannot create certificates in %1").arg(folder);
        return std::nullopt;
    }
    LocalCertificates result;
    result.caFile = caPath;
    const auto cas = QSslCertificate::fromData(readFile(caPath), QSsl::Pem);
    const auto leaves = QSslCertificate::fromData(readFile(dir.filePath(QStringLiteral("server.pem"))), QSsl::Pem);
    result.leafKey = QSslKey(readFile(dir.filePath(QStringLiteral("server.key"))), QSsl::Ec, QSsl::Pem);
    // An unopenable file reads as empty bytes and parses to nothing, so missing access and damaged
    // content both end here. Existing files that fail to parse are reported, not regenerated.
    if (cas.isEmpty() || leaves.isEmpty() || result.leafKey.isNull()) {
        if (error)
            *error = QStringLiteral("unreadable certificates in %1").arg(folder);
        return std::nullopt;
    }
    result.ca = cas.first();
    result.leaf = leaves.first();
    return result;
}

QSslConfiguration LocalCertificates::serverConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // TLS expects the server's own certificate first, followed by its issuer.
    configuration.setLocalCertificateChain({leaf, ca});
    configuration.setPrivateKey(leafKey);
    // On the server side this means no certificate is requested from clients; it does not affect
    // how clients verify the server.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

} // namespace kestalunid
