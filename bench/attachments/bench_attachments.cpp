// Upload and download of one large file through the client core against the local server
// (its own process, real TLS): plain and sealed, with the wall time, the peak resident memory
// of this process during each transfer and the longest time the UI thread was held up.
// Prints figures; asserts nothing.
// Usage: bench_attachments [MiB=50]

#include "bench/support/devserver_process.h"
#include "bench/support/stall_probe.h"
#include "core/app_state.h"
#include "e2ee/e2ee_service.h"
#include "support/memory_stores.h"
#include "support/test_runtime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

using namespace kestalunid;
using namespace kestalunid::testing;
using kestalunid::bench::StallProbe;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// A figure of /proc/self/status in bytes ("VmRSS", "VmHWM").
double statusBytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // A line looks like "VmRSS:", a tab, padding, a number and "kB". Callers pass the name with
    // its colon, the extra 1 skips the tab, and 51200 kB becomes 52428800 bytes.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').first().toDouble() * 1024.0;
    return 0;
}

// Starts the peak-memory figure again from the current resident size.
void resetPeak()
{
    // When this file can't be opened the peak isn't reset, and the next figure can still reflect
    // an earlier, larger moment of the process.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Running out of time is not reported: the caller has to judge from its own state whether the
// condition was met.
void spin(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// The stores are shared with the AppState built on them. As the last of the three members, state
// is destroyed first. id() needs state to be set, which signIn does.
struct Client {
    std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::unique_ptr<AppState> state;
    QString id() const { return state->currentUserId(); }
};

QString signInCode(const QString &origin, const QString &email)
{
    QNetworkAccessManager http;
    QNetworkReply *reply = http.get(QNetworkRequest(QUrl(origin + QStringLiteral("/__test/code?email=") + email)));
    spin([reply] { return reply->isFinished(); }, 10000);
    // A reply that timed out, isn't JSON or lacks the code gives an empty string, which signIn
    // passes on to verify.
    const auto answer = parseJson(reply->readAll());
    reply->deleteLater();
    return answer && answer->contains("code") ? fromStd((*answer)["code"].get<std::string>()) : QString();
}

Client signIn(const QString &apiBase, const QString &origin, const QString &name)
{
    Client client;
    client.state = std::make_unique<AppState>(AppConfig{apiBase}, PlatformServices{client.store, client.prefs});
    await(client.state->initialize());
    const QString email = name + QStringLiteral("@bench.test");
    Json body = Json::object();
    body["email"] = toStd(email);
    // The code must be requested before signInCode can read it from the server's test endpoint,
    // and the session that verify opens is needed for the profile.
    await(client.state->request(QStringLiteral("POST"), QStringLiteral("/auth/email/request-code"), body));
    await(client.state->verify(email, signInCode(origin, email)));
    await(client.state->saveProfile(name, name, QString(), std::nullopt, false));
    // Only the transfers run on the UI thread while they are measured.
    await(client.state->_disconnectRealtime());
    // Comes after verify because it takes the signed-in user's id.
    await(client.state->e2ee().initialize(client.id(), client.state->requestOperation()));
    return client;
}

struct Figures {
    double seconds = 0;
    double peakBytes = 0;
    double before = 0;
    double busyMs = 0;
    double gapMs = 0;
};

// Runs one transfer to its end and prints its figures.
template <typename Start>
auto run(const char *what, qsizetype fileBytes, Start start)
{
    StallProbe probe;
    // Handles events left over from earlier steps, so their work isn't charged to this transfer.
    QCoreApplication::processEvents();
    Figures figures;
    // Read just before the peak is reset, so both memory figures start from about the same level.
    figures.before = statusBytes("VmRSS:");
    resetPeak();
    probe.start();
    QElapsedTimer clock;
    clock.start();
    auto result = await(start());
    figures.seconds = double(clock.nsecsElapsed()) / 1e9;
    probe.stop();
    // Read while the result is still held, and before printing, so the peak covers the transfer
    // together with the bytes it returned.
    figures.peakBytes = statusBytes("VmHWM:");
    // With a 50 MiB file, 120 MiB before and a peak of 220 MiB, this prints 4.40× for the whole
    // peak and +2.00× for the growth alone.
    std::printf("%-18s %7.2f s %8.1f MiB/s   RSS before %6.1f MiB, peak %6.1f MiB (%.2f× the file; +%.2f×)   "
                "UI stall %.1f ms wall / %.1f ms busy\n",
                what, figures.seconds, double(fileBytes) / kMiB / figures.seconds, figures.before / kMiB,
                figures.peakBytes / kMiB, figures.peakBytes / double(fileBytes),
                (figures.peakBytes - figures.before) / double(fileBytes), probe.longestGapMs(), probe.longestBusyMs());
    std::fflush(stdout);
    return result;
}

QByteArray patternFile(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // An xorshift generator with a fixed start, so each run sends the same varied bytes. The start
    // must not be zero: shifts and xors would then yield zeros forever.
    quint32 x = 2463534242u;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Keeps the low byte of each step. The loop writes every position, which is why the array
        // may begin uninitialized.
        bytes[i] = char(x);
    }
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Fractions work: "0.5" gives 524288 bytes. Text that isn't a number converts to 0.
    const qsizetype fileBytes = qsizetype((argc > 1 ? QByteArray(argv[1]).toDouble() : 50.0) * kMiB);

    // Declared outside the try block, so the server outlives both clients, which are destroyed
    // when that block ends.
    bench::DevServerProcess server;
    if (!server.start(QStringLiteral(KESTALUNID_DEVSERVER_BINARY)))
        return 1;
    const QString origin = server.origin();
    const QString apiBase = server.apiBase();

    int status = 0;
    try {
        Client anna = signIn(apiBase, origin, QStringLiteral("anna"));
        Client boris = signIn(apiBase, origin, QStringLiteral("boris"));
        Json direct = Json::object();
        direct["userId"] = toStd(boris.id());
        // Both downloads and the sealed upload refer to this chat, so it has to exist before the
        // transfers start.
        const QString chatId = fromStd(
            await(anna.state->request(QStringLiteral("POST"), QStringLiteral("/chats/direct"), direct))["id"].get<std::string>());

        std::printf("file: %.1f MiB; RSS figures are of this (client) process, the server runs apart\n",
                    double(fileBytes) / kMiB);
        // Stays allocated through all four transfers, so its size is already part of each "before"
        // figure and the growth shows what the transfer itself adds.
        QByteArray file = patternFile(fileBytes);

        const MessageAttachment plain = run("upload plain", fileBytes, [&] {
            return anna.state->uploadAttachment(file, QStringLiteral("video/mp4"), QStringLiteral("clip.mp4"));
        });
        {
            // The inner scope frees the downloaded copy before the sealed upload is measured;
            // otherwise it would raise that transfer's starting memory.
            const QByteArray back = run("download plain", fileBytes, [&] {
                return boris.state->downloadAttachmentBytes(plain.url, std::nullopt, chatId);
            });
            if (back != file)
                std::printf("  (the plain download differs from the file)\n");
        }
        const MessageAttachment sealed = run("upload sealed", fileBytes, [&] {
            return anna.state->uploadChatAttachment(chatId, file, QStringLiteral("video/mp4"), QStringLiteral("clip.mp4"),
                                                    std::nullopt, std::nullopt, std::nullopt);
        });
        // Without encryption data the two "sealed" rows describe an unencrypted transfer, so this
        // note tells the reader not to compare them as sealed.
        if (!sealed.encryption)
            std::printf("  (the chat has no key: the upload went in the clear)\n");
        {
            const QByteArray back = run("download sealed", fileBytes, [&] {
                // Passes the whole attachment, encryption data included, where the plain download
                // passes none. The result is compared with the original bytes.
                return boris.state->downloadAttachmentBytes(sealed.url, sealed, chatId);
            });
            if (back != file)
                std::printf("  (the sealed download differs from the file)\n");
        }
    } catch (const std::exception &error) {
        // Figures printed before the exception remain, since run flushes after each transfer; the
        // exit status becomes 1.
        std::fprintf(stderr, "failed: %s\n", error.what());
        status = 1;
    }
    return status;
}
