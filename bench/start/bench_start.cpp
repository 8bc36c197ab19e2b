// Start of the program, seen from outside and through its own marks, in two cases:
//  - signed out, a fresh profile: the splash, then the sign-in screen;
//  - signed in against the local server with an offline copy of 200 chats × 100 messages in
//    the protected store: the splash, then the chat list.
// For each case it starts the program N times (after one warm-up run that is not counted) and
// prints medians of:
//  - the wall time from spawning the process to its first drawn frame (seen from outside);
//  - the program's own marks, each as time since process start and CPU time used by then:
//    application object, engine, interface created, first frame (the splash), protected store
//    open, start ended, first frame of the home screen (sign-in screen or chat list);
//  - resident memory 5 s after the home screen's first frame;
//  - signed in: the CPU the program uses while it sits idle on the chat list for 10 s.
// Prints figures; asserts nothing. Run it inside an X session with a keyring:
// bench/start/run [RUNS] (see there). KESTALUNID_START_WRAPPER puts a profiler in front of
// the program (see runOnce).
//
//   bench_start [--runs N] [--case signed-out|signed-in|both]

#include "core/app_state.h"
#include "platform/stores/master_key.h"
#include "platform/stores/sealed_sqlite_store.h"
#include "platform/stores/settings_preferences.h"
#include "bench/support/devserver_process.h"
#include "support/test_runtime.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace kestalunid;

namespace {

double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// CPU milliseconds (user and system, all threads) the process has used so far.
double cpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Mark {
    double ms = -1;
    double cpu = -1;
};

struct RunResult {
    QMap<QString, Mark> marks;
    double outsideFirstFrame = -1;
    double residentMiB = -1;
    double idleCpuPercent = -1;
};

// Starts the program and waits for its home screen's first frame; then, 5 s later, reads its
// resident memory and, when `idleSeconds` > 0, its CPU over that many seconds.
std::optional<RunResult> runOnce(const QStringList &arguments, int idleSeconds)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KESTALUNID_START_MARKS"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    RunResult result;
    QElapsedTimer timer;
    timer.start();
    // KESTALUNID_START_WRAPPER ("perf record -g -o start.perf --") runs the program under a
    // profiler; the memory and idle figures then belong to the wrapper.
    const QStringList wrapper = qEnvironmentVariable("KESTALUNID_START_WRAPPER").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (wrapper.isEmpty())
        process.start(QStringLiteral(KESTALUNID_PROGRAM), arguments);
    else
        process.start(wrapper.first(), wrapper.mid(1) + QStringList{QStringLiteral(KESTALUNID_PROGRAM)} + arguments);
    if (!process.waitForStarted()) {
        std::fprintf(stderr, "bench_start: cannot start the program\n");
        return std::nullopt;
    }
    while (!result.marks.contains(QStringLiteral("home-frame")) && timer.elapsed() < 60000
           && process.state() == QProcess::Running) {
        process.waitForReadyRead(20);
        while (process.canReadLine()) {
            // "start <step> <ms> cpu <ms>"
            const QList<QByteArray> words = process.readLine().trimmed().split(' ');
            if (words.size() != 5 || words[0] != "start")
                continue;
            const QString step = QString::fromLatin1(words[1]);
            result.marks.insert(step, Mark{words[2].toDouble(), words[4].toDouble()});
            if (step == QLatin1String("first-frame"))
                result.outsideFirstFrame = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        }
    }
    if (!result.marks.contains(QStringLiteral("home-frame"))) {
        std::fprintf(stderr, "bench_start: no home screen\n%s\n", process.readAllStandardError().constData());
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    const qint64 pid = process.processId();
    QThread::msleep(5000);
    result.residentMiB = residentMiB(pid);
    if (idleSeconds > 0) {
        const double before = cpuMs(pid);
        QElapsedTimer idle;
        idle.start();
        QThread::msleep(static_cast<unsigned long>(idleSeconds) * 1000);
        const double after = cpuMs(pid);
        result.idleCpuPercent = (after - before) / static_cast<double>(idle.elapsed()) * 100.0;
    }
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    return result;
}

void printCase(const char *title, const QList<RunResult> &runs)
{
    std::printf("\n== %s: median of %lld runs ==\n", title, static_cast<long long>(runs.size()));
    QList<double> outside, memory, idle;
    QMap<QString, QList<double>> ms, cpu;
    for (const RunResult &run : runs) {
        outside << run.outsideFirstFrame;
        memory << run.residentMiB;
        idle << run.idleCpuPercent;
        for (auto it = run.marks.cbegin(); it != run.marks.cend(); ++it) {
            ms[it.key()] << it.value().ms;
            cpu[it.key()] << it.value().cpu;
        }
    }
    std::printf("  spawn to first frame (outside)       %8.1f ms\n", median(outside));
    std::printf("  process start to          time (ms)   CPU (s)\n");
    for (const char *step : {"application", "engine", "interface", "first-frame", "store", "started", "home-frame"}) {
        const QString key = QString::fromLatin1(step);
        if (ms.contains(key))
            std::printf("    %-22s %10.1f %9.3f\n", step, median(ms.value(key)), median(cpu.value(key)) / 1000.0);
    }
    std::printf("  resident memory 5 s after the home frame %6.1f MiB\n", median(memory));
    if (median(idle) >= 0)
        std::printf("  CPU while idle on the home screen (10 s) %6.2f %%\n", median(idle));
}

// A plain HTTPS call of the bench itself (test hooks of the local server).
bool post(const QString &url, const QByteArray &body)
{
    static QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = manager.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status == 200;
}

QByteArray get(const QString &url)
{
    static QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest{QUrl(url)});
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

// Fills the server with 200 groups of 100 messages each for a new user, signs that user in on
// the profile folder as the program does (the same protected store, its key in the keychain)
// and leaves the offline copy of every chat with its newest 100 messages behind.
bool prepareSignedInProfile(bench::DevServerProcess &server, const QString &profileDir)
{
    using testing::await;
    const QString profileId = QString::fromLatin1(
        QCryptographicHash::hash(profileDir.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    auto store = std::make_shared<SealedSqliteStore>(
        QDir(profileDir).filePath(QStringLiteral("protected.sqlite")),
        MasterKeySource(profileId, QDir(profileDir).filePath(QStringLiteral("protected.key"))));
    auto prefs = std::make_shared<SettingsPreferences>(QDir(profileDir).filePath(QStringLiteral("preferences.ini")));
    try {
        await(store->open());
        auto state = std::make_unique<AppState>(AppConfig{server.apiBase()}, PlatformServices{store, prefs});
        await(state->initialize());
        const QString email = QStringLiteral("start-bench@example.com");
        Json ask = Json::object();
        ask["email"] = email.toStdString();
        await(state->request(QStringLiteral("POST"), QStringLiteral("/auth/email/request-code"), ask));
        const QByteArray codeAnswer = get(server.origin() + QStringLiteral("/__test/code?email=") + email);
        const auto code = parseJson(codeAnswer);
        if (!code || !code->contains("code"))
            throw std::runtime_error("no sign-in code");
        await(state->verify(email, QString::fromStdString(code->at("code").get<std::string>())));
        await(state->saveProfile(QStringLiteral("Замер Старта"), QStringLiteral("start_bench"), QString(), std::nullopt, false));
        const QString self = state->currentUserId();
        for (int c = 0; c < 200; ++c) {
            Json group = Json::object();
            group["title"] = QStringLiteral("Группа %1").arg(c + 1, 3, 10, QLatin1Char('0')).toStdString();
            const Json chat = await(state->request(QStringLiteral("POST"), QStringLiteral("/chats/groups"), group));
            Json burst = Json::object();
            burst["chatId"] = chat.at("id");
            burst["senderId"] = self.toStdString();
            burst["count"] = 100;
            burst["text"] = "Сообщение для замера старта";
            if (!post(server.origin() + QStringLiteral("/__test/message-burst"), QByteArray::fromStdString(burst.dump())))
                throw std::runtime_error("message burst refused");
        }
        // The offline copy as the program keeps it: the chats and each one's newest messages.
        await(state->loadChats());
        const QList<ChatModel> chats = state->chats();
        for (const ChatModel &chat : chats) {
            await(state->loadMessages(chat.id));
            await(state->loadMessages(chat.id, true));
        }
        await(state->_saveMessengerCache());
        std::printf("prepared: %lld chats listed, %lld timelines in the offline copy\n",
                    static_cast<long long>(state->chats().size()), static_cast<long long>(state->messages().size()));
        state.reset();
        QCoreApplication::processEvents();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_start: preparing the signed-in profile failed: %s\n", error.what());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Counted runs per case."), QStringLiteral("N"), QStringLiteral("10")});
    parser.addOption({QStringLiteral("case"), QStringLiteral("signed-out, signed-in or both."), QStringLiteral("CASE"),
                      QStringLiteral("both")});
    parser.process(app);
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
    const QString which = parser.value(QStringLiteral("case"));

    if (which != QLatin1String("signed-in")) {
        QList<RunResult> results;
        for (int run = 0; run <= runs; ++run) { // run 0 warms the caches and is not counted
            QTemporaryDir profile;
            const auto result = runOnce({QStringLiteral("--profile"), profile.path()}, 0);
            if (!result)
                return 1;
            if (run > 0)
                results << *result;
        }
        printCase("signed out, fresh profile: splash, then the sign-in screen", results);
    }

    if (which != QLatin1String("signed-out")) {
        bench::DevServerProcess server;
        if (!server.start(QStringLiteral(KESTALUNID_DEVSERVER_BINARY)))
            return 1;
        QTemporaryDir profile;
        if (!prepareSignedInProfile(server, profile.path()))
            return 1;
        const QStringList arguments{QStringLiteral("--profile"), profile.path(), QStringLiteral("--api-base"),
                                    server.apiBase(), QStringLiteral("--ca-file"),
                                    server.dataDir() + QStringLiteral("/tls/ca.pem")};
        QList<RunResult> results;
        for (int run = 0; run <= runs; ++run) {
            const auto result = runOnce(arguments, 10);
            if (!result)
                return 1;
            if (run > 0)
                results << *result;
        }
        printCase("signed in, offline copy of 200 chats x 100 messages: splash, then the chat list", results);
    }
    return 0;
}
