// 10,000 realtime events in one burst: the local server (its own process) stores that many
// messages from another member of a chat and announces each over the realtime channel to a
// signed-in client core. Prints the longest stall of the client's event loop while the burst
// arrives, the client's memory before, at its peak and after, and how many requests the burst
// made the client send.
//
//   bench_realtime_burst [COUNT] [--stalls-over MS]      (10000 when not given)
//
// --stalls-over MS lists every stall longer than MS with its start and end on the monotonic
// clock, in seconds. To see what ran during one:
//   perf record -k CLOCK_MONOTONIC -g -- bench_realtime_burst 10000 --stalls-over 50
//   perf report --time START,END   (or perf script --time START,END)

#include "bench/support/devserver_process.h"
#include "bench/support/stall_probe.h"
#include "core/app_state.h"
#include "support/memory_stores.h"
#include "support/test_runtime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <cstdio>
#include <malloc.h>

using namespace kestalunid;
using namespace kestalunid::testing;

namespace {

// Resident and peak resident set of this process, in MiB (from /proc/self/status).
double statusMiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct Http {
    QNetworkAccessManager manager;
    Json call(const QString &method, const QString &url, const Json &body = nullptr, const QString &token = {})
    {
        QNetworkRequest request{QUrl(url)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
        QNetworkReply *reply = manager.sendCustomRequest(request, method.toLatin1(),
                                                         body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray raw = reply->readAll();
        reply->deleteLater();
        Json parsed = Json::parse(raw.constData(), raw.constData() + raw.size(), nullptr, false);
        return parsed.is_discarded() ? Json(nullptr) : parsed;
    }
};

QString codeFor(Http &http, const QString &origin, const QString &email)
{
    const Json answer = http.call(QStringLiteral("GET"), origin + QStringLiteral("/__test/code?email=") + email);
    return QString::fromStdString(answer.value("code", std::string()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int count = 10000;
    double stallsOver = 0;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--stalls-over") == 0 && i + 1 < argc)
            stallsOver = std::atof(argv[++i]);
        else
            count = std::atoi(argv[i]);
    }
    bench::DevServerProcess server;
    if (!server.start(QStringLiteral(KESTALUNID_DEVSERVER_BINARY)))
        return 1;
    Http http;

    // The sender: plain HTTPS.
    Json ask = Json::object();
    ask["email"] = "sender@example.ru";
    http.call(QStringLiteral("POST"), server.apiBase() + QStringLiteral("/auth/email/request-code"), ask);
    Json verify = Json::object();
    verify["email"] = "sender@example.ru";
    verify["code"] = codeFor(http, server.origin(), QStringLiteral("sender@example.ru")).toStdString();
    const Json sender = http.call(QStringLiteral("POST"), server.apiBase() + QStringLiteral("/auth/email/verify-code"), verify);
    const QString senderId = QString::fromStdString(sender["user"]["id"].get<std::string>());

    // The receiver: the client core with its realtime channel.
    AppConfig config{server.apiBase()};
    AppState state(config, PlatformServices{std::make_shared<MemorySecureStore>(), std::make_shared<MemoryPreferences>()});
    await(state.initialize());
    Json receiverAsk = Json::object();
    receiverAsk["email"] = "receiver@example.ru";
    await(state.request(QStringLiteral("POST"), QStringLiteral("/auth/email/request-code"), receiverAsk));
    await(state.verify(QStringLiteral("receiver@example.ru"), codeFor(http, server.origin(), QStringLiteral("receiver@example.ru"))));
    await(state.saveProfile(QStringLiteral("Получатель"), QStringLiteral("receiver"), QString(), std::nullopt, false));
    const QString chatId = await(state.createDirectChat(senderId)).id;
    await(state.initializeMessenger());
    QElapsedTimer waited;
    waited.start();
    while (!state.realtimeReady() && waited.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    await(state.loadMessages(chatId));
    http.call(QStringLiteral("DELETE"), server.origin() + QStringLiteral("/__test/requests"));

    // Counted as they arrive: walking the timeline after every turn of the loop would itself
    // hold the thread longer the longer the chat grows.
    const auto inTimeline = [&] {
        qsizetype n = 0;
        for (const ChatMessage &message : state.messages().value(chatId))
            n += message.senderId == senderId;
        return n;
    };
    qsizetype arrivedCount = 0;
    QObject::connect(&state, &AppState::incomingMessages, &state, [&](const ChatMessage &message) {
        arrivedCount += message.chatId == chatId && message.senderId == senderId;
    });
    const auto arrived = [&] { return arrivedCount; };
    malloc_trim(0);
    const double before = statusMiB("VmRSS:");
    resetPeak();

    bench::StallProbe probe;
    probe.reportOver(stallsOver);
    probe.start();
    QElapsedTimer clock;
    clock.start();
    // The burst is asked for without waiting: the server stores and announces while the
    // client's loop keeps turning.
    Json burst = Json::object();
    burst["chatId"] = chatId.toStdString();
    burst["senderId"] = senderId.toStdString();
    burst["count"] = count;
    QNetworkAccessManager hookClient;
    QNetworkRequest hookRequest{QUrl(server.origin() + QStringLiteral("/__test/message-burst"))};
    hookRequest.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *hook = hookClient.post(hookRequest, QByteArray::fromStdString(burst.dump()));
    qint64 lastArrivalMs = 0;
    // (monotonic time, messages arrived by then) after each turn: which stall handled how many
    QList<QPair<qint64, qsizetype>> turns;
    while (arrived() < count && clock.elapsed() < 600000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        lastArrivalMs = clock.elapsed();
        if (stallsOver > 0)
            turns.append({bench::StallProbe::monotonicNs(), arrived()});
    }
    // Quiet: the reloads and cache saves the burst started have ended.
    QEventLoop settle;
    QTimer::singleShot(3000, &settle, &QEventLoop::quit);
    settle.exec();
    probe.stop();
    const double peak = statusMiB("VmHWM:");
    const double after = statusMiB("VmRSS:");
    malloc_trim(0);
    const double afterTrim = statusMiB("VmRSS:");
    hook->deleteLater();

    int chatListLoads = 0;
    int messagePages = 0;
    for (const Json &r : http.call(QStringLiteral("GET"), server.origin() + QStringLiteral("/__test/requests"))) {
        const std::string path = r.value("path", std::string());
        chatListLoads += path.rfind("/api/v1/chats?", 0) == 0;
        messagePages += path.find("/messages?") != std::string::npos;
    }

    std::printf("realtime burst: %d events, %lld arrived in %lld ms\n", count, static_cast<long long>(arrived()),
                static_cast<long long>(lastArrivalMs));
    std::printf("longest event-loop stall: %.1f ms wall, %.1f ms of it busy on this thread\n", probe.longestGapMs(),
                probe.longestBusyMs());
    // Arrived by the last turn that ended before `monotonic`, or by the first that ended after.
    const auto arrivedBy = [&](qint64 monotonic, bool firstAfter) {
        qsizetype n = 0;
        for (const auto &[at, arrivedThen] : turns) {
            if (firstAfter && at >= monotonic)
                return arrivedThen;
            if (at <= monotonic)
                n = arrivedThen;
        }
        return n;
    };
    for (const bench::StallProbe::Stall &stall : probe.stalls())
        std::printf("stall %.6f,%.6f: %.1f ms wall, %.1f ms busy, %lld messages had arrived before it, %lld after\n",
                    double(stall.startMonotonicNs) / 1e9, double(stall.endMonotonicNs) / 1e9,
                    double(stall.endMonotonicNs - stall.startMonotonicNs) / 1e6, double(stall.busyNs) / 1e6,
                    static_cast<long long>(arrivedBy(stall.startMonotonicNs, false)),
                    static_cast<long long>(arrivedBy(stall.endMonotonicNs, true)));
    std::printf("memory (RSS): before %.1f MiB, peak %.1f MiB, after %.1f MiB, after returning free heap %.1f MiB\n",
                before, peak, after, afterTrim);
    std::printf("requests the burst caused: %d chat-list loads, %d message pages\n", chatListLoads, messagePages);
    await(state._disconnectRealtime());
    return arrived() == count && inTimeline() == count ? 0 : 1;
}
