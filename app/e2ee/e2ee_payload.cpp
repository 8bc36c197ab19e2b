/*
 * Carries encrypted content between its JSON form, the payload structs and the encryption records
 * of messages and attachments, and converts binary fields to and from Base64. Nothing is encrypted
 * or decrypted here: the conversions copy the fields as text. The Base64 decoder accepts exactly
 * the form that toBase64 writes.
 */
#include "e2ee_payload.h"

namespace kestalunid {

Json E2eePayload::toJson() const
{
    Json json = Json::object();
    // Version and algorithm are written as constants and come from no field of the payload.
    json["version"] = 1;
    json["algorithm"] = "aes-256-gcm";
    json["keyVersion"] = keyVersion;
    json["nonce"] = toStd(nonce);
    json["ciphertext"] = toStd(ciphertext);
    json["mac"] = toStd(mac);
    return json;
}

E2eePayload E2eePayload::fromJson(const Json &json)
{
    json::requireObject(json, "зашифрованное содержимое");
    E2eePayload payload;
    payload.keyVersion = json::requireInteger(json, "keyVersion");
    payload.nonce = json::requireText(json, "nonce");
    payload.ciphertext = json::requireText(json, "ciphertext");
    payload.mac = json::requireText(json, "mac");
    return payload;
}

E2eePayload E2eePayload::fromMessageEncryption(const MessageEncryption &encryption)
{
    // Filled by position, so the order must follow the struct's declaration. Nonce, ciphertext and
    // mac are all text, and the compiler would not notice a swap.
    return E2eePayload{encryption.keyVersion, encryption.nonce, encryption.ciphertext, encryption.mac};
}

MessageEncryption E2eePayload::toMessageEncryption() const
{
    MessageEncryption encryption;
    encryption.keyVersion = keyVersion;
    encryption.nonce = nonce;
    encryption.ciphertext = ciphertext;
    encryption.mac = mac;
    return encryption;
}

AttachmentEncryption E2eeFilePayload::toAttachmentEncryption() const
{
    AttachmentEncryption encryption;
    encryption.keyVersion = keyVersion;
    encryption.fileId = fileId;
    encryption.nonce = nonce;
    encryption.mac = mac;
    // The metadata has its own nonce and mac and brings its ciphertext along; for the file itself
    // only nonce and mac are copied.
    encryption.metadataNonce = metadataNonce;
    encryption.metadataCiphertext = metadataCiphertext;
    encryption.metadataMac = metadataMac;
    return encryption;
}

namespace e2ee {

QString toBase64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// `what` is the field name quoted in the error.
QByteArray fromBase64(const QString &text, const char *what)
{
    const auto malformed = [what] {
        return FormatError(QStringLiteral("Неверный формат зашифрованных данных: поле «%1» не в кодировке Base64.")
                               .arg(QString::fromUtf8(what)));
    };
    // Padding makes every valid text a whole number of 4-character groups; Qt's decoder
    // would accept a missing padding or a stray character in some positions otherwise.
    if (text.size() % 4 != 0)
        throw malformed();
    // Checked before toLatin1, which cannot represent characters outside Latin-1. The URL-safe '-'
    // and '_' are refused too. A misplaced '=' passes here and is left to the checks below.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool alphabet = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+'
            || u == '/' || u == '=';
        if (!alphabet)
            throw malformed();
    }
    // "QQ==" decodes to the single byte 0x41 and encodes back to itself. "QR==" differs only in
    // unused bits and may decode to the same byte, but that encodes to "QQ==", so the comparison
    // refuses it.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        throw malformed();
    // Only the canonical form is accepted (no data hidden in the unused bits of the last group).
    if (toBase64(*decoded) != text)
        throw malformed();
    return std::move(*decoded);
}

} // namespace e2ee
} // namespace kestalunid
