// Starts kestalunid-devserver in its own process on a fresh data folder, signs in five
// users, puts them in one group (all connected to the realtime channel) and measures:
//  1. sustained message posts per second from 4 concurrent clients (each keeps 4 posts in
//     flight on its own connection pool), with the POST → "message.created" delay at a
//     fifth member under that load;
//  2. the same delay for one post at a time (an otherwise idle server), and the round trip of
//     each of those posts (request sent → answer read) over the HTTP client's keep-alive pool;
//  3. the round trip of one post at a time over one keep-alive TLS connection written by hand
//     (each request in one write, the answer read as it arrives), without the HTTP client's
//     own work in the figure.
// Usage: bench_devserver [seconds=5] [samples=500]
// KESTALUNID_BENCH_DEVSERVER=PATH measures another build of the server (to compare two builds).

#include "bench/support/devserver_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using Json = nlohmann::ordered_json;

namespace {

// Both addresses are filled in by main once the server has started, and signIn builds its URLs
// from them, so no user can be signed in earlier.
QString g_base;
QString g_origin;

// Runs this thread's event loop in short slices until done() holds or ms have passed. It does not
// report which of the two happened, so a caller that cares must check its condition again
// afterwards.
void spin(const std::function<bool()> &done, int ms = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// Makes an asynchronous request look synchronous by spinning until the reply finishes. A null body
// is sent as no bytes, and an answer that is not JSON comes back as null. The HTTP status is not
// examined, so an error answer with a JSON body is returned like any other.
Json call(QNetworkAccessManager &http, const QByteArray &method, const QString &url, const Json &body, const QString &token = {})
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    QNetworkReply *reply = http.sendCustomRequest(request, method, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()));
    spin([reply] { return reply->isFinished(); });
    const QByteArray raw = reply->readAll();
    reply->deleteLater();
    // The last argument turns parse exceptions off; bad input yields a discarded value instead,
    // which the next line turns into null.
    Json value = Json::parse(raw.constData(), raw.constData() + raw.size(), nullptr, false);
    return value.is_discarded() ? Json(nullptr) : value;
}

// QObjects can be neither copied nor moved, so the two are held by pointer to let a User move into
// the vector. A separate manager per user also keeps each client's connections apart from the
// others'.
struct User {
    QString id;
    QString token;
    std::unique_ptr<QNetworkAccessManager> http = std::make_unique<QNetworkAccessManager>();
    std::unique_ptr<QWebSocket> socket = std::make_unique<QWebSocket>();
};

// The steps depend on each other: the code must be requested before the server's test endpoint can
// hand it out, and the token it buys authorises the profile update.
User signIn(const QString &name)
{
    User user;
    const QString email = name + QStringLiteral("@bench.test");
    Json request = Json::object();
    request["email"] = email.toStdString();
    call(*user.http, "POST", g_base + "/auth/email/request-code", request);
    const Json code = call(*user.http, "GET", g_origin + "/__test/code?email=" + email, nullptr);
    Json verify = Json::object();
    verify["email"] = email.toStdString();
    verify["code"] = code.value("code", "");
    const Json tokens = call(*user.http, "POST", g_base + "/auth/email/verify-code", verify);
    user.token = QString::fromStdString(tokens.value("accessToken", ""));
    user.id = QString::fromStdString(tokens["user"].value("id", ""));
    Json profile = Json::object();
    profile["displayName"] = name.toStdString();
    profile["username"] = name.toStdString();
    call(*user.http, "PATCH", g_base + "/users/me", profile, user.token);
    return user;
}

// Opens the socket, sends the token as soon as it is connected and waits up to 10 seconds for the
// server's ready frame. Both handlers are attached before open() so that neither signal can be
// missed.
bool connectRealtime(User &user, const QString &url)
{
    bool ready = false;
    QObject::connect(user.socket.get(), &QWebSocket::textMessageReceived, user.socket.get(), [&ready](const QString &text) {
        // This is a plain substring match, so it relies on the server writing its JSON without
        // spaces around the colon.
        if (text.contains(QLatin1String("\"type\":\"ready\"")))
            ready = true;
    });
    QObject::connect(user.socket.get(), &QWebSocket::connected, user.socket.get(), [&user] {
        Json frame = Json::object();
        frame["type"] = "authenticate";
        frame["token"] = user.token.toStdString();
        user.socket->sendTextMessage(QString::fromStdString(frame.dump()));
    });
    user.socket->open(QUrl(url));
    spin([&] { return ready; }, 10000);
    // The handlers refer to the local ready flag, so they must be gone before it goes out of
    // scope. This drops every connection that has the socket itself as receiver, which is why main
    // attaches its measuring handler only after this call.
    QObject::disconnect(user.socket.get(), nullptr, user.socket.get(), nullptr);
    return ready;
}

// Takes the values by copy, so sorting leaves the caller's vector in its original order.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Rounds to the nearest rank: with 500 samples, p 0.99 gives 494.51 and so index 494, and p
    // 0.5 gives index 250.
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// The length of a complete answer at the front of `data` (head and body), 0 while incomplete.
qsizetype completeAnswer(const QByteArray &data)
{
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0)
        return 0;
    // Stays 0 when no Content-Length header is found, so such an answer counts as complete at the
    // blank line.
    qsizetype length = 0;
    for (const QByteArray &line : data.left(end).split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.toLower().startsWith("content-length:"))
            length = trimmed.mid(15).trimmed().toLongLong();
    }
    // With the blank line starting at byte 100 and a body of 40, the answer is complete from 144
    // bytes on, and 144 is returned even if more has arrived.
    return data.size() >= end + 4 + length ? end + 4 + length : 0;
}

// Posts `samples` messages one after another over one TLS connection, each request in one
// write and the next one sent once the whole answer is read. Empty when a post failed.
std::vector<double> rawRoundTrips(int port, const QByteArray &path, const QByteArray &token, int samples)
{
    QSslSocket socket;
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(port));
    // Also stops when the socket falls back to unconnected, so a refused connection or failed
    // handshake does not use up the whole 10 seconds.
    spin([&] { return socket.isEncrypted() || socket.state() == QAbstractSocket::UnconnectedState; }, 10000);
    if (!socket.isEncrypted()) {
        std::fprintf(stderr, "no TLS connection: %s\n", qPrintable(socket.errorString()));
        return {};
    }
    // Turns off Nagle's algorithm, so a small request is not held back waiting for an
    // acknowledgement.
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QElapsedTimer clock;
    clock.start();
    std::vector<double> roundTrips;
    // Lives outside the loop because only the measured answer is cut off its front; bytes beyond
    // it stay for the next round.
    QByteArray received;
    for (int i = 0; i < samples; ++i) {
        Json body = Json::object();
        body["clientId"] = "raw-" + std::to_string(i);
        body["type"] = "text";
        body["text"] = "Сообщение по одному " + std::to_string(i);
        // Serialised to UTF-8 first, because Content-Length must count bytes and each Cyrillic
        // letter takes two.
        const QByteArray payload = QByteArray::fromStdString(body.dump());
        const QByteArray request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
                                   "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(payload.size()) +
                                   "\r\n\r\n" + payload;
        const qint64 started = clock.nsecsElapsed();
        socket.write(request);
        qsizetype length = 0;
        // The condition does the reading itself: each check drains the socket into the buffer and
        // measures again. A dropped connection ends the wait with length still 0.
        spin([&] {
            received += socket.readAll();
            length = completeAnswer(received);
            return length > 0 || socket.state() != QAbstractSocket::ConnectedState;
        }, 10000);
        // Accepts any 2xx status. One failed post discards the whole series, so the caller never
        // sees figures from a partial run.
        if (length == 0 || !received.startsWith("HTTP/1.1 2")) {
            std::fprintf(stderr, "post %d failed: %s\n", i, received.left(200).constData());
            return {};
        }
        roundTrips.push_back(double(clock.nsecsElapsed() - started) / 1e6);
        received.remove(0, length);
    }
    return roundTrips;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    // The floor of 10 also lets main treat an empty result from rawRoundTrips as failure.
    const int samples = argc > 2 ? std::max(10, atoi(argv[2])) : 500;

    kestalunid::bench::DevServerProcess server;
    const QString binary = qEnvironmentVariable("KESTALUNID_BENCH_DEVSERVER", QStringLiteral(KESTALUNID_DEVSERVER_BINARY));
    if (!server.start(binary))
        return 1;
    g_origin = server.origin();
    g_base = server.apiBase();
    const QString realtime = QStringLiteral("wss://127.0.0.1:%1/api/v1/realtime").arg(server.port());

    std::vector<User> users;
    // The order matters: the first four become the posters by index, users[0] also creates the
    // group, and the last one is the observer.
    for (const char *name : {"poster_a", "poster_b", "poster_c", "poster_d", "observer"})
        users.push_back(signIn(QString::fromLatin1(name)));
    Json group = Json::object();
    group["title"] = "bench";
    Json members = Json::array();
    // Starts at 1 because users[0] creates the group with its own token and is not listed among
    // the invited members.
    for (size_t i = 1; i < users.size(); ++i)
        members.push_back(users[i].id.toStdString());
    group["memberIds"] = members;
    const QString chatId = QString::fromStdString(call(*users[0].http, "POST", g_base + "/chats/groups", group, users[0].token).value("id", ""));
    // Runs only after the vector is complete, since the references to its elements would be
    // invalidated if it grew.
    for (User &user : users)
        if (!connectRealtime(user, realtime)) {
            std::fprintf(stderr, "realtime did not become ready\n");
            return 1;
        }

    User &observer = users.back();
    QElapsedTimer clock;
    clock.start();
    QHash<QString, qint64> sentAt;      // client id → ns at POST
    std::vector<double> delays;
    QObject::connect(observer.socket.get(), &QWebSocket::textMessageReceived, observer.socket.get(), [&](const QString &text) {
        // Taken before the frame is parsed, so this program's own JSON work stays out of the
        // delay.
        const qint64 now = clock.nsecsElapsed();
        const QByteArray utf8 = text.toUtf8();
        const Json frame = Json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
        if (frame.is_discarded() || frame.value("type", "") != "message.created")
            return;
        const QString clientId = QString::fromStdString(frame["message"].value("clientId", ""));
        auto it = sentAt.find(clientId);
        // Erasing the entry makes each post count once, and an empty sentAt then means that every
        // recorded post has been seen by the observer.
        if (it != sentAt.end()) {
            delays.push_back(double(now - *it) / 1e6);
            sentAt.erase(it);
        }
    });

    const QUrl postUrl(g_base + "/chats/" + chatId + "/messages");
    int counter = 0;
    auto post = [&](User &user, const std::function<void(bool)> &finished) {
        const QString clientId = QStringLiteral("b-%1").arg(++counter);
        Json body = Json::object();
        body["clientId"] = clientId.toStdString();
        body["type"] = "text";
        body["text"] = "Сообщение для замера " + std::to_string(counter);
        QNetworkRequest request(postUrl);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("Authorization", "Bearer " + user.token.toLatin1());
        // Recorded before the request is handed over, so the event always finds its entry, and
        // after the body is built, so that work is not timed.
        sentAt.insert(clientId, clock.nsecsElapsed());
        QNetworkReply *reply = user.http->post(request, QByteArray::fromStdString(body.dump()));
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, finished] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            reply->deleteLater();
            // Without an HTTP answer the status attribute is missing and converts to 0, which
            // counts as a failure.
            finished(status >= 200 && status < 300);
        });
    };

    // 1. Four concurrent posters for `seconds`.
    constexpr int kInFlight = 4;
    int completed = 0;
    int failed = 0;
    bool running = true;
    // Each finished post starts the next one for the same user, so the 16 initial calls keep 16
    // posts in flight until running turns false. It is a std::function because the lambda has to
    // call itself by name.
    std::function<void(User &)> keepPosting = [&](User &user) {
        post(user, [&, userPtr = &user](bool ok) {
            ok ? ++completed : ++failed;
            if (running)
                keepPosting(*userPtr);
        });
    };
    const qint64 loadStart = clock.nsecsElapsed();
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < kInFlight; ++k)
            keepPosting(users[size_t(i)]);
    QTimer::singleShot(seconds * 1000, [&] { running = false; });
    spin([&] { return !running; }, seconds * 1000 + 5000);
    const double loadSeconds = double(clock.nsecsElapsed() - loadStart) / 1e9;
    // Copied before the drain below, because posts still in flight go on raising completed and
    // would inflate the rate.
    const int postedInWindow = completed;
    // Lets the events of the last posts arrive so that their delays are counted too.
    spin([&] { return sentAt.isEmpty(); }, 10000);
    // A copy is needed because the second measurement clears and reuses delays.
    const std::vector<double> loadedDelays = delays;
    std::printf("devserver: %d posts in %.2f s from 4 clients (%d in flight each): %.0f posts/s, %d failed\n", postedInWindow,
                loadSeconds, kInFlight, double(postedInWindow) / loadSeconds, failed);
    std::printf("  POST -> message.created at a fifth member, under that load: median %.2f ms, p99 %.2f ms (%zu samples)\n",
                percentile(loadedDelays, 0.5), percentile(loadedDelays, 0.99), loadedDelays.size());

    // 2. One post at a time.
    delays.clear();
    // Drops entries whose event never came; a leftover would keep the waits below from seeing
    // sentAt empty.
    sentAt.clear();
    std::vector<double> roundTrips;
    for (int i = 0; i < samples; ++i) {
        bool answered = false;
        const qint64 started = clock.nsecsElapsed();
        post(users[0], [&](bool) {
            roundTrips.push_back(double(clock.nsecsElapsed() - started) / 1e6);
            answered = true;
        });
        // Waits for both the answer and the observer's event, in whichever order they come, so the
        // next post meets an idle server.
        spin([&] { return answered && sentAt.isEmpty(); }, 10000);
    }
    std::printf("  POST -> message.created, one post at a time: median %.2f ms, p99 %.2f ms (%zu samples)\n",
                percentile(delays, 0.5), percentile(delays, 0.99), delays.size());
    std::printf("  POST -> answer, one post at a time (Qt HTTP client, keep-alive pool): p50 %.2f ms, p95 %.2f ms, p99 %.2f ms (%zu samples)\n",
                percentile(roundTrips, 0.5), percentile(roundTrips, 0.95), percentile(roundTrips, 0.99), roundTrips.size());

    // 3. One post at a time over one hand-written keep-alive connection.
    const std::vector<double> raw = rawRoundTrips(server.port(), postUrl.path().toLatin1(), users[0].token.toLatin1(), samples);
    if (raw.empty())
        return 1;
    std::printf("  POST -> answer, one post at a time (one keep-alive TLS connection): p50 %.2f ms, p95 %.2f ms, p99 %.2f ms (%zu samples)\n",
                percentile(raw, 0.5), percentile(raw, 0.95), percentile(raw, 0.99), raw.size());

    return 0;
}
