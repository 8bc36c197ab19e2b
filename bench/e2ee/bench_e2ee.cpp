// Sealing and opening of a 50 MiB file through the encryption service against a bare
// OpenSSL EVP AES-256-GCM pass over the same buffer in the same run, and the time of one
// text sealing. The server is an in-process answer (no network): the chat key is known,
// so each sealing makes its one current-key request to that answer.
//
// Both sides work on buffers that already exist: the bare pass writes into a preallocated
// output, the service seals and opens the caller's buffer in place (on this kind of virtual
// machine a fresh 50 MiB buffer costs more in page faults than the cipher itself).
//
// Run: build/bench/e2ee/bench_e2ee [rounds]

#include "e2ee/e2ee_service.h"
#include "platform/crypto/aes_gcm.h"
#include "platform/stores/secure_store.h"
#include "support/test_runtime.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kestalunid;

namespace {

// Both AES passes hand this size to calls that take an int; 52,428,800 fits, while a size above
// 2^31 - 1 would be cut short by the casts. The printed heading spells out "50 MiB" itself, so it
// has to be changed together with this value.
constexpr qsizetype kFileBytes = 50 * 1024 * 1024;
const QString kChat = QStringLiteral("bench-chat");

// Nothing in these coroutines awaits, so each runs to its end without suspending, and the entries
// live only as long as the object.
class MemoryStore final : public SecureStore {
public:
    QMap<QString, QString> entries;
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // QMap::value gives an empty string for an absent key, so this test is what keeps "never
        // stored" apart from "stored as empty".
        if (!entries.contains(key))
            co_return std::nullopt;
        co_return entries.value(key);
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        entries.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override
    {
        entries.remove(key);
        co_return;
    }
    QCoro::Task<QMap<QString, QString>> readAll() override { co_return entries; }
};

Json currentKeyAnswer()
{
    Json answer = Json::object();
    // The same version that main stores the chat key under; the two numbers have to change
    // together.
    answer["keyVersion"] = 1;
    answer["sessionId"] = "bench-session";
    return answer;
}

// Only a GET whose path ends in /keys/current gets a real answer, whatever chat the path names.
// Every other request gets an empty object, and the body is ignored.
QCoro::Task<Json> localServer(QString method, QString path, std::optional<Json>)
{
    if (method == QLatin1String("GET") && path.endsWith(QLatin1String("/keys/current")))
        co_return currentKeyAnswer();
    co_return Json::object();
}

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

// The reference: one EVP pass over the buffer into a preallocated output.
void bareSeal(const QByteArray &key, const QByteArray &nonce, const QByteArray &in, QByteArray &out, QByteArray &tag)
{
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    int length = 0;
    EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
    // The IV length is set after the cipher is chosen and before the nonce is given, because the
    // nonce is read at that length.
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr);
    EVP_EncryptInit_ex(context, nullptr, nullptr, bytes(key), bytes(nonce));
    EVP_EncryptUpdate(context, reinterpret_cast<unsigned char *>(out.data()), &length, bytes(in),
                      static_cast<int>(in.size()));
    // GCM works as a stream: the update has already written as many bytes as it was given, so this
    // call adds none and finishes the tag. The tag can be read only after it.
    EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char *>(out.data()) + in.size(), &length);
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, tag.data());
    EVP_CIPHER_CTX_free(context);
}

// The output already holds decrypted bytes before the tag is checked, so it counts as the file
// only when this returns true. The tag comes by value because the control call wants a writable
// pointer.
bool bareOpen(const QByteArray &key, const QByteArray &nonce, const QByteArray &in, QByteArray &out, QByteArray tag)
{
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    int length = 0;
    EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr);
    EVP_DecryptInit_ex(context, nullptr, nullptr, bytes(key), bytes(nonce));
    EVP_DecryptUpdate(context, reinterpret_cast<unsigned char *>(out.data()), &length, bytes(in),
                      static_cast<int>(in.size()));
    // The expected tag has to be in place before the final call, which compares it with the
    // computed one and returns 1 only on a match.
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16, tag.data());
    const bool ok = EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char *>(out.data()) + in.size(), &length) == 1;
    EVP_CIPHER_CTX_free(context);
    return ok;
}

double megabytesPerSecond(qint64 nanoseconds)
{
    // Decimal megabytes over seconds: 50,000,000 ns gives 52.4288 / 0.05, about 1048.6 MB/s.
    return static_cast<double>(kFileBytes) / 1e6 / (static_cast<double>(nanoseconds) / 1e9);
}

// Sorts its own copy, so the caller's order stays. The list must not be empty; an even count
// yields the upper of the two middle values, such as index 2 of 4.
qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // atoi turns text that is not a number into 0, which becomes one round; the median and the
    // best round both need at least one time.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;

    auto store = std::make_shared<MemoryStore>();
    E2eeService service(store);
    const RequestOperation request = localServer;
    testing::await(service.initialize(QStringLiteral("bench-user"), request));
    const QByteArray chatKey = crypto::randomBytes(32);
    testing::await(service._storeChatKey(kChat, 1, chatKey));

    const QByteArray file = crypto::randomBytes(static_cast<int>(kFileBytes));
    Json metadata = Json::object();
    metadata["name"] = "video.mp4";
    metadata["mimeType"] = "video/mp4";
    metadata["size"] = kFileBytes;

    // The buffers are reserved but not written here, so the first round may still pay for page
    // faults. A median over several rounds leaves that out; a single round does not.
    QByteArray bareOut(kFileBytes, Qt::Uninitialized);
    QByteArray bareBack(kFileBytes, Qt::Uninitialized);
    QByteArray tag(16, Qt::Uninitialized);
    const QByteArray nonce = crypto::randomBytes(12);

    // Built from the raw pointer to get separate bytes. A plain copy would share the file's data,
    // and the first write access would then duplicate 50 MiB inside the timed pass.
    QByteArray inPlace(file.constData(), file.size());
    std::vector<qint64> bareSealTimes, bareOpenTimes, bareInPlaceTimes, serviceSealTimes, serviceOpenTimes;
    QElapsedTimer timer;
    for (int round = 0; round < rounds; ++round) {
        timer.start();
        bareSeal(chatKey, nonce, file, bareOut, tag);
        bareSealTimes.push_back(timer.nsecsElapsed());

        timer.start();
        const bool opened = bareOpen(chatKey, nonce, bareOut, bareBack, tag);
        bareOpenTimes.push_back(timer.nsecsElapsed());
        // Compared after the time is taken, so the check over the whole buffer stays out of the
        // figure.
        if (!opened || bareBack != file)
            qFatal("bare round trip failed");

        timer.start();
        // Key and nonce stay the same, so each pass applies the same keystream: the buffer turns
        // into ciphertext in one round and back into the file in the next. Only the time is used.
        bareSeal(chatKey, nonce, inPlace, inPlace, tag);
        bareInPlaceTimes.push_back(timer.nsecsElapsed());

        // The caller hands its own copy of the file over, as the upload does with the bytes it read.
        QByteArray input(file.constData(), file.size());
        timer.start();
        auto sealed = testing::await(service.encryptFile(kChat, std::move(input), metadata, request));
        serviceSealTimes.push_back(timer.nsecsElapsed());
        if (!sealed)
            qFatal("service sealed nothing");

        timer.start();
        // Opening needs the key version, file id, nonce and mac that sealing returned. The sealed
        // bytes are moved in, so they are not to be used afterwards.
        const auto plain = testing::await(service.decryptFile(kChat, sealed->keyVersion, sealed->fileId, sealed->nonce,
                                                              sealed->mac, std::move(sealed->sealedBytes), request));
        serviceOpenTimes.push_back(timer.nsecsElapsed());
        if (!plain || *plain != file)
            qFatal("service round trip failed");
    }

    const double bareSealRate = megabytesPerSecond(median(bareSealTimes));
    const double bareOpenRate = megabytesPerSecond(median(bareOpenTimes));
    const double bareInPlaceRate = megabytesPerSecond(median(bareInPlaceTimes));
    const double serviceSealRate = megabytesPerSecond(median(serviceSealTimes));
    const double serviceOpenRate = megabytesPerSecond(median(serviceOpenTimes));
    const auto best = [](const std::vector<qint64> &times) {
        // The shortest time is the highest rate, hence the minimum.
        return megabytesPerSecond(*std::min_element(times.begin(), times.end()));
    };
    std::printf("50 MiB file, median of %d rounds (MB = 10^6 bytes)\n", rounds);
    std::printf("  seal  bare EVP %8.1f MB/s   service encryptFile %8.1f MB/s   (%5.1f %% of bare)\n", bareSealRate,
                serviceSealRate, 100.0 * serviceSealRate / bareSealRate);
    std::printf("  seal  bare EVP in place %8.1f MB/s (service at %5.1f %% of it)\n", bareInPlaceRate,
                100.0 * serviceSealRate / bareInPlaceRate);
    std::printf("  open  bare EVP %8.1f MB/s   service decryptFile %8.1f MB/s   (%5.1f %% of bare)\n", bareOpenRate,
                serviceOpenRate, 100.0 * serviceOpenRate / bareOpenRate);
    std::printf("best round: seal bare %.1f / in place %.1f / service %.1f MB/s; open bare %.1f / service %.1f MB/s\n",
                best(bareSealTimes), best(bareInPlaceTimes), best(serviceSealTimes), best(bareOpenTimes),
                best(serviceOpenTimes));

    // One text sealing with a known key: key resolution (one answered request), AES-GCM, Base64.
    const QString text = QStringLiteral("Привет! Встречаемся в 10:00 у входа.");
    std::vector<qint64> textTimes;
    for (int i = 0; i < 2000; ++i) {
        timer.start();
        const auto payload = testing::await(service.encryptText(kChat, QStringLiteral("bench-user"),
                                                                QStringLiteral("client-%1").arg(i), text, request));
        textTimes.push_back(timer.nsecsElapsed());
        if (!payload)
            qFatal("text sealed nothing");
    }
    // Taken before the sort, which would put the fastest call in front instead of the first one
    // made.
    const qint64 firstText = textTimes.front();
    std::sort(textTimes.begin(), textTimes.end());
    // The size is in UTF-8 bytes: 36 characters, 24 of them Cyrillic at two bytes each, make 60.
    // With 2000 sorted times the p95 is index 1900, and dividing nanoseconds by 1000 gives
    // microseconds.
    std::printf("encryptText of a %lld-byte text (no network): median %.1f us, p95 %.1f us, first %.1f us\n",
                static_cast<long long>(text.toUtf8().size()), median(textTimes) / 1000.0,
                textTimes[textTimes.size() * 95 / 100] / 1000.0, firstText / 1000.0);
    return 0;
}
