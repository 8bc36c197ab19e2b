// Opening of received sealed items under a chat key this device holds: texts (and the
// protected call signals, which travel as sealed texts), files, file metadata documents and
// the key envelopes of the server's current-key answer. Whatever arrives, opening yields the
// item, nothing, or FormatError; and what was sealed with the right key opens to exactly
// what was sealed.

#include "fuzz_support.h"

#include "e2ee/e2ee_service.h"
#include "platform/crypto/aes_gcm.h"
#include "support/memory_stores.h"
#include "support/test_runtime.h"

#include <QStringDecoder>

using namespace kestalunid;

namespace {

const QString kUser = QStringLiteral("u1");
const QString kChat = QStringLiteral("c1");
constexpr qint64 kVersion = 1;

QByteArray filled(int size, char first)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(first + i);
    return bytes;
}

const QByteArray &chatKey()
{
    static const QByteArray key = filled(32, 'K');
    return key;
}

const crypto::X25519KeyPair &identity()
{
    static const crypto::X25519KeyPair pair = crypto::X25519KeyPair::fromPrivateKey(filled(32, 'a'));
    return pair;
}

QCoro::Task<Json> noServer(QString, QString, std::optional<Json>)
{
    throw ApiFailure(QStringLiteral("no server"));
    co_return Json();
}

// A device of user u1 that holds version 1 of chat c1's key.
struct Device {
    std::shared_ptr<testing::MemorySecureStore> store = std::make_shared<testing::MemorySecureStore>();
    std::unique_ptr<E2eeService> service;

    Device()
    {
        QByteArray scalar = identity().privateKey();
        store->entries.insert(E2eeService::_privateKeyName(kUser), e2ee::toBase64(scalar));
        store->entries.insert(E2eeService::_publicKeyName(kUser), e2ee::toBase64(identity().publicKey()));
        store->entries.insert(E2eeService::_chatKeyName(kUser, kChat, kVersion), e2ee::toBase64(chatKey()));
        service = std::make_unique<E2eeService>(store);
        testing::await(service->initialize(kUser, [](QString, QString, std::optional<Json>) -> QCoro::Task<Json> {
            co_return Json::object();
        }));
    }
};

bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes); // the decoding runs when the result is taken
    return !decoder.hasError();
}

QString textOf(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? fromStd(it->get<std::string>()) : QString();
}

// A received text: any payload the server hands over.
void receivedText(Device &device, const Json &document)
{
    try {
        const E2eePayload payload = E2eePayload::fromJson(document);
        const auto opened = testing::await(device.service->decryptText(kChat, QStringLiteral("u2"), QStringLiteral("k1"),
                                                                       payload, noServer));
        // Nobody but the test holds the key: an opened text was sealed under it.
        (void)opened;
    } catch (const FormatError &) {
    } catch (const ApiFailure &) {
        // an unknown key version: the key is looked for on the server
    }
}

// A text sealed under the key: opens to itself, or fails as not UTF-8.
void sealedText(Device &device, const QByteArray &plain)
{
    const QByteArray nonce = filled(crypto::kGcmNonceBytes, 'n');
    const auto sealed = crypto::sealAesGcm(chatKey(), nonce, plain,
                                           E2eeService::_messageAad(kChat, QStringLiteral("u2"), QStringLiteral("k1"), kVersion));
    const E2eePayload payload{kVersion, e2ee::toBase64(nonce), e2ee::toBase64(sealed.ciphertext), e2ee::toBase64(sealed.tag)};
    try {
        const auto opened = testing::await(
            device.service->decryptText(kChat, QStringLiteral("u2"), QStringLiteral("k1"), payload, noServer));
        FUZZ_EXPECT(opened.has_value());
        FUZZ_EXPECT(opened->toUtf8() == plain);
    } catch (const FormatError &failure) {
        if (isUtf8(plain))
            std::fprintf(stderr, "%s\n", failure.what());
        FUZZ_EXPECT(!isUtf8(plain));
    }
}

// A metadata document sealed under the key: an object opens to itself, another JSON value to
// nothing, anything else fails.
void sealedMetadata(Device &device, const QByteArray &plain)
{
    const QByteArray nonce = filled(crypto::kGcmNonceBytes, 'm');
    const QString fileId = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAA");
    const auto sealed = crypto::sealAesGcm(chatKey(), nonce, plain, E2eeService::_fileMetadataAad(kChat, fileId, kVersion));
    try {
        const auto opened = testing::await(device.service->decryptFileMetadata(
            kChat, kVersion, fileId, e2ee::toBase64(nonce), e2ee::toBase64(sealed.ciphertext), e2ee::toBase64(sealed.tag),
            noServer));
        const auto expected = parseJson(plain);
        FUZZ_EXPECT(expected.has_value());
        FUZZ_EXPECT(opened.has_value() == expected->is_object());
        if (opened)
            FUZZ_EXPECT(*opened == *expected);
    } catch (const FormatError &) {
        FUZZ_EXPECT(!isUtf8(plain) || !parseJson(plain));
    }
}

// Received file parameters: the document names them, the rest of the input is the file.
void receivedFile(Device &device, const Json &document, const QByteArray &bytes)
{
    if (!document.is_object())
        return;
    try {
        const auto metadata = testing::await(device.service->decryptFileMetadata(
            kChat, kVersion, textOf(document, "fileId"), textOf(document, "metadataNonce"),
            textOf(document, "metadataCiphertext"), textOf(document, "metadataMac"), noServer));
        (void)metadata;
    } catch (const FormatError &) {
    }
    try {
        const auto file = testing::await(device.service->decryptFile(kChat, kVersion, textOf(document, "fileId"),
                                                                     textOf(document, "nonce"), textOf(document, "mac"),
                                                                     bytes, noServer));
        (void)file;
    } catch (const FormatError &) {
    }
}

// A file sealed under the key opens to itself.
void sealedFile(Device &device, const QByteArray &plain)
{
    const QByteArray nonce = filled(crypto::kGcmNonceBytes, 'f');
    const QString fileId = QStringLiteral("BBBBBBBBBBBBBBBBBBBBBBBB");
    const auto sealed = crypto::sealAesGcm(chatKey(), nonce, plain, E2eeService::_fileAad(kChat, fileId, kVersion));
    const auto opened = testing::await(device.service->decryptFile(kChat, kVersion, fileId, e2ee::toBase64(nonce),
                                                                   e2ee::toBase64(sealed.tag), sealed.ciphertext, noServer));
    FUZZ_EXPECT(opened.has_value() && *opened == plain);
}

// The server's current-key answer for a version this device does not hold yet.
void receivedEnvelope(Device &device, const Json &answer)
{
    qint64 version = 2;
    if (const auto it = answer.find("keyVersion"); answer.is_object() && it != answer.end() && it->is_number_integer())
        version = it->get<qint64>();
    if (version == kVersion)
        return;
    try {
        const auto key = testing::await(device.service->_loadChatKey(kChat, version, noServer, answer));
        FUZZ_EXPECT(!key || key->size() == 32);
    } catch (const FormatError &) {
    }
}

// An envelope wrapped for this device's identity with a chosen ephemeral key, session and
// chat key opens to the chat key.
void wrappedEnvelope(Device &device, const QByteArray &input)
{
    if (input.size() < 64)
        return;
    const auto ephemeral = crypto::X25519KeyPair::fromPrivateKey(input.left(32));
    const QByteArray wrapped = input.mid(32, 32);
    const QString sessionId = QString::fromUtf8(input.mid(64));
    constexpr qint64 version = 7;
    QByteArray secret;
    try {
        secret = ephemeral.sharedSecret(identity().publicKey());
    } catch (const std::exception &) {
        return;
    }
    const QByteArray wrappingKey = E2eeService::_deriveWrappingKey(secret, kChat, version);
    const QByteArray nonce = filled(crypto::kGcmNonceBytes, 'e');
    const auto sealed = crypto::sealAesGcm(wrappingKey, nonce, wrapped, E2eeService::_keyEnvelopeAad(kChat, version, sessionId));
    Json envelope = Json::object();
    envelope["ephemeralPublicKey"] = toStd(e2ee::toBase64(ephemeral.publicKey()));
    envelope["nonce"] = toStd(e2ee::toBase64(nonce));
    envelope["ciphertext"] = toStd(e2ee::toBase64(sealed.ciphertext));
    envelope["mac"] = toStd(e2ee::toBase64(sealed.tag));
    Json answer = Json::object();
    answer["keyVersion"] = version;
    answer["sessionId"] = toStd(sessionId);
    answer["envelope"] = envelope;
    const auto key = testing::await(device.service->_loadChatKey(kChat, version, noServer, answer));
    // A session id that is not valid UTF-8 is read back changed and binds another place.
    if (QString::fromUtf8(input.mid(64)).toUtf8() == input.mid(64))
        FUZZ_EXPECT(key && *key == wrapped);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzing::application();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto [selector, rest] = fuzzing::select(data, size);
    Device device;
    switch (selector % 7) {
    case 0:
        if (const auto document = parseJson(rest))
            receivedText(device, *document);
        break;
    case 1:
        sealedText(device, rest);
        break;
    case 2:
        sealedMetadata(device, rest);
        break;
    case 3: {
        const qsizetype end = rest.indexOf('\n');
        if (const auto document = parseJson(rest.left(end < 0 ? rest.size() : end)))
            receivedFile(device, *document, end < 0 ? QByteArray() : rest.mid(end + 1));
        break;
    }
    case 4:
        sealedFile(device, rest);
        break;
    case 5:
        if (const auto document = parseJson(rest))
            receivedEnvelope(device, *document);
        break;
    case 6:
        wrappedEnvelope(device, rest);
        break;
    }
    fuzzing::settle();
    return 0;
}
