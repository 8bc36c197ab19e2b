// The composer's figures against the local server in its own process (real TLS):
//  - a 50 MiB file sent through the upload queue (read, sealed when the chat has a key,
//    uploaded, posted as a message): wall time and the longest stretch the UI thread was held
//    up (wall-clock gap between two turns of its event loop, and the CPU time it spent there);
//  - a voice recording of 10 s on a private PulseAudio server (sine source): the CPU time of
//    this process per second of recording, as a share of one core.
// Prints figures; asserts nothing.
// Usage: bench_composer [MiB=50] [recording seconds=10]

#include "bench/support/devserver_process.h"
#include "bench/support/stall_probe.h"
#include "conversation/composer/upload_queue.h"
#include "conversation/composer/voice_recorder.h"
#include "core/app_state.h"
#include "e2ee/e2ee_service.h"
#include "support/memory_stores.h"
#include "support/pulse_server.h"
#include "support/test_runtime.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using namespace kestalunid;
using namespace kestalunid::testing;
using kestalunid::bench::StallProbe;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// Runs the event loop until `done` or `ms` have passed, sleeping between events (a 20 ms
// timer wakes it to look at `done`), so that the waiting itself costs no CPU.
template <typename Done>
void spinUntil(Done done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    QTimer wake;
    wake.start(20);
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

struct Client {
    std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::unique_ptr<AppState> state;
};

QString codeFor(const QString &origin, const QString &email)
{
    QNetworkAccessManager http;
    QNetworkReply *reply = http.get(QNetworkRequest(QUrl(origin + QStringLiteral("/__test/code?email=") + email)));
    spinUntil([reply] { return reply->isFinished(); }, 10000);
    const auto answer = parseJson(reply->readAll());
    reply->deleteLater();
    return answer && answer->contains("code") ? fromStd((*answer)["code"].get<std::string>()) : QString();
}

Client signIn(const QString &apiBase, const QString &origin, const QString &name, bool withKey)
{
    Client client;
    client.state = std::make_unique<AppState>(AppConfig{apiBase}, PlatformServices{client.store, client.prefs});
    await(client.state->initialize());
    const QString email = name + QStringLiteral("@bench.test");
    Json body = Json::object();
    body["email"] = toStd(email);
    await(client.state->request(QStringLiteral("POST"), QStringLiteral("/auth/email/request-code"), body));
    await(client.state->verify(email, codeFor(origin, email)));
    await(client.state->saveProfile(name, name, QString(), std::nullopt, false));
    await(client.state->_disconnectRealtime());
    if (withKey)
        await(client.state->e2ee().initialize(client.state->currentUserId(), client.state->requestOperation()));
    return client;
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Sealed only when both sides published a key (a sealed file grows a little, so it must stay
// a little under the limit).
void benchUpload(const QString &apiBase, const QString &origin, qint64 fileBytes, bool sealing, const QString &tag)
{
    Client anna = signIn(apiBase, origin, QStringLiteral("anna") + tag, true);
    Client boris = signIn(apiBase, origin, QStringLiteral("boris") + tag, sealing);
    Json direct = Json::object();
    direct["userId"] = toStd(boris.state->currentUserId());
    const QString chatId = fromStd(
        await(anna.state->request(QStringLiteral("POST"), QStringLiteral("/chats/direct"), direct))["id"].get<std::string>());
    await(anna.state->loadChats());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("большой.mp4"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        QByteArray chunk(1024 * 1024, Qt::Uninitialized);
        quint32 x = 2463534242u;
        for (qint64 written = 0; written < fileBytes; written += chunk.size()) {
            for (char &c : chunk) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                c = char(x);
            }
            file.write(chunk.constData(), std::min<qint64>(chunk.size(), fileBytes - written));
        }
    }

    conversation::UploadQueue queue;
    queue.setAppState(anna.state.get());
    queue.setChatId(chatId);
    QString failure;
    QObject::connect(&queue, &conversation::UploadQueue::notice, [&failure](const QString &text) { failure = text; });
    if (!queue.offerUrls({QUrl::fromLocalFile(path)})) {
        std::printf("upload refused: %s\n", qPrintable(failure));
        return;
    }
    int progressReports = 0;
    QObject::connect(&queue, &conversation::UploadQueue::progressChanged, [&progressReports] { ++progressReports; });
    StallProbe probe;
    QCoreApplication::processEvents();
    probe.start();
    QElapsedTimer clock;
    clock.start();
    queue.confirm();
    spinUntil([&queue] { return !queue.busy(); }, 300000);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    probe.stop();
    const bool sealed = sealing;
    std::printf("upload %.1f MiB (%s) through the queue: %.2f s, %d progress reports; UI thread held up at most "
                "%.1f ms wall / %.1f ms busy%s%s\n",
                double(fileBytes) / kMiB, sealed ? "sealed" : "plain", seconds, progressReports, probe.longestGapMs(),
                probe.longestBusyMs(), failure.isEmpty() ? "" : "; failed: ", qPrintable(failure));
    std::fflush(stdout);
}

void benchRecording(int seconds)
{
    PulseServer pulse;
    if (!pulse.start()) {
        std::printf("recording: no PulseAudio server could be started\n");
        return;
    }
    conversation::VoiceRecorder recorder;
    QString failure;
    QObject::connect(&recorder, &conversation::VoiceRecorder::notice, [&failure](const QString &text) { failure = text; });
    recorder.toggle();
    if (!recorder.recording()) {
        std::printf("recording did not start: %s\n", qPrintable(failure));
        return;
    }
    // the first second sets the pipeline up; measure the steady state after it
    spinUntil([&recorder] { return recorder.recordedMs() >= 1000; }, 5000);
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    spinUntil([] { return false; }, seconds * 1000);
    const double wall = double(clock.nsecsElapsed()) / 1e9;
    const double cpu = processCpuSeconds() - cpuBefore;
    bool stopped = false;
    QObject::connect(&recorder, &conversation::VoiceRecorder::stopped, [&stopped] { stopped = true; });
    recorder.cancel();
    spinUntil([&stopped] { return stopped; }, 5000);
    std::printf("voice recording %.1f s: %.3f s of CPU in this process = %.2f %% of one core%s%s\n", wall, cpu,
                100.0 * cpu / wall, failure.isEmpty() ? "" : "; ", qPrintable(failure));
    // where it went: the threads of this process with their CPU time so far
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        const double ticks = double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
        if (ticks >= 0.05)
            std::printf("  thread %-16s %.2f s\n", line.mid(open + 1, close - open - 1).constData(), ticks);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QGuiApplication app(argc, argv);
    const qint64 fileBytes = qint64((argc > 1 ? QByteArray(argv[1]).toDouble() : 50.0) * kMiB);
    const int recordSeconds = argc > 2 ? QByteArray(argv[2]).toInt() : 10;

    bench::DevServerProcess server;
    if (!server.start(QStringLiteral(KESTALUNID_DEVSERVER_BINARY)))
        return 1;
    try {
        benchUpload(server.apiBase(), server.origin(), fileBytes, false, QStringLiteral("1"));
        benchUpload(server.apiBase(), server.origin(), fileBytes - qint64(kMiB), true, QStringLiteral("2"));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "upload failed: %s\n", error.what());
    }
    benchRecording(recordSeconds);
    return 0;
}
