#pragma once

// The sealed forms the encryption service hands out: a sealed text (also the body of a
// protected call signal) and a sealed file with its sealed metadata document.

#include "base/json/json.h"
#include "base/models/models.h"

#include <QByteArray>
#include <QString>

namespace kestalunid {

struct E2eePayload {
    qint64 keyVersion = 0;
    QString nonce;      // Base64 of the 12-byte AES-GCM nonce
    QString ciphertext; // Base64, as long as the UTF-8 plaintext
    QString mac;        // Base64 of the 16-byte tag

    // {"version": 1, "algorithm": "aes-256-gcm", "keyVersion", "nonce", "ciphertext", "mac"}
    Json toJson() const;
    // Reads "keyVersion" (an integer) and the three texts; throws FormatError otherwise.
    static E2eePayload fromJson(const Json &json);

    // The same values as the message record keeps them, and back.
    static E2eePayload fromMessageEncryption(const MessageEncryption &encryption);
    MessageEncryption toMessageEncryption() const;

    bool operator==(const E2eePayload &) const = default;
};

struct E2eeFilePayload {
    QByteArray sealedBytes; // exactly as long as the plain file; the tag travels apart
    qint64 keyVersion = 0;
    QString fileId;         // 24 characters of the URL-safe Base64 alphabet
    QString nonce;
    QString mac;
    QString metadataNonce;
    QString metadataCiphertext;
    QString metadataMac;

    // The parameters an attachment record carries to open the file again.
    AttachmentEncryption toAttachmentEncryption() const;
};

namespace e2ee {

// Standard Base64 with padding, as every byte string of the sealed formats is written.
QString toBase64(const QByteArray &bytes);
// Strict standard Base64 with padding; throws FormatError for anything else. `what` names
// the field in the error text (never its value).
QByteArray fromBase64(const QString &text, const char *what);

} // namespace e2ee
} // namespace kestalunid
