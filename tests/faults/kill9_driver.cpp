// A small program that kill -9 rounds (scripts/kill9-rounds) run and kill. It works on a
// profile folder with the real client core, the real protected store (its master key in the
// session's keyring) and the offline cache writer, and keeps a journal of what it knew to be
// done; a later run checks the store against that journal.
//
//   kill9_driver work   PROFILE API_BASE CA_FILE   signs in (once), sends, saves drafts,
//                                                    creates chat keys, until killed
//   kill9_driver verify PROFILE                     exit 0 when the store is consistent
//   kill9_driver server-round SERVER DATA ROUND     sends to a local server process, kills it
//                                                    with SIGKILL, restarts it and checks that
//                                                    every message answered 2xx is there
//
// Journal lines (one write each, flushed before the next step):
//   identity <user> <public key>        the identity key held after the messenger started
//   chatkey <store key> <value>         a chat key as stored after its first use
//   draft-begin <chat> <text> / draft-done <chat> <text>
//   sent <chat> <client id>             a send the server confirmed (the cache was saved)
//   session-lost                        the stored session no longer worked after a kill

#include "core/app_state.h"
#include "core/cache/cache_document.h"
#include "platform/stores/master_key.h"
#include "platform/stores/sealed_sqlite_store.h"
#include "support/memory_stores.h"
#include "support/test_runtime.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTextStream>
#include <QTimer>
#include <csignal>
#include <cstdio>

using namespace kestalunid;
using namespace kestalunid::testing;

namespace {

// Messages go to stderr; what a caller can act on is the exit code of the mode that ran.
void say(const QString &line)
{
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

// The id is a hash of the path exactly as typed, so work and verify need the same spelling of
// PROFILE: "p" and "p/" open the same files but give different ids.
std::shared_ptr<SealedSqliteStore> openStore(const QString &profile)
{
    const QString profileId = QString::fromLatin1(
        QCryptographicHash::hash(profile.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    return std::make_shared<SealedSqliteStore>(QDir(profile).filePath(QStringLiteral("protected.sqlite")),
                                               MasterKeySource(profileId, QDir(profile).filePath(QStringLiteral("protected.key"))));
}

// Append-only text file with one fact per line and fields parted by single spaces. Work writes it,
// and verify replays it in order after the process that wrote it is gone.
class Journal {
public:
    explicit Journal(const QString &profile) : m_file(QDir(profile).filePath(QStringLiteral("journal.txt")))
    {
        // Append mode keeps the lines of earlier runs, so verify judges the store against
        // everything since the profile was created.
        m_file.open(QIODevice::Append | QIODevice::Text);
    }
    void add(const QString &line)
    {
        // Text and newline go out in one write, so a line without its newline marks a step that
        // was cut off.
        m_file.write((line + QLatin1Char('\n')).toUtf8());
        m_file.flush(); // in the kernel's hands: a killed process loses none of it
    }
    // No journal gives an empty list; verify then has nothing to compare and in effect tests only
    // that the store can be read.
    static QStringList read(const QString &profile)
    {
        QFile file(QDir(profile).filePath(QStringLiteral("journal.txt")));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        // "a\nb\n" splits into a, b and an empty string, so dropping the last element loses
        // nothing; "a\nb" loses the unfinished b. Even an empty file splits into one element, so
        // there is one to remove.
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        // A line the kill cut short (no newline after it) does not count.
        lines.removeLast();
        return lines;
    }

private:
    QFile m_file;
};

// A synchronous HTTPS call (for the peer users and the server rounds).
struct Http {
    QNetworkAccessManager manager;
    int status = 0;
    // Blocks the caller by running a nested event loop until the reply ends or ms have passed. The
    // body is returned whatever the HTTP status was, and null stands for an empty or non-JSON
    // body, so callers have to look at the shape of the answer.
    Json call(const QString &method, const QString &url, const Json &body = nullptr, const QString &token = {}, int ms = 10000)
    {
        QNetworkRequest request{QUrl(url)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
        QNetworkReply *reply = manager.sendCustomRequest(request, method.toLatin1(),
                                                         body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The loop is the timer's context object, so a timer still pending when the call returns
        // dies with the loop and does not fire into a dead object.
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        // A reply that ran out of time is ended here, before it is read and handed over for
        // deletion.
        if (!reply->isFinished())
            reply->abort();
        status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray raw = reply->readAll();
        reply->deleteLater();
        // Parsing runs with exceptions off; a discarded result is turned into null below, so bad
        // JSON does not throw here.
        Json parsed = Json::parse(raw.constData(), raw.constData() + raw.size(), nullptr, false);
        return parsed.is_discarded() ? Json(nullptr) : parsed;
    }
};

// Keeps scheme, host and port and drops /api/v1, because the test hooks under /__test sit beside
// the API path, not below it.
QString origin(const QString &apiBase)
{
    QUrl url(apiBase);
    url.setPath(QString());
    return url.toString();
}

// A user signed in by e-mail code over plain HTTPS: {id, accessToken}.
std::pair<QString, QString> signInPeer(Http &http, const QString &apiBase, const QString &email)
{
    // The order is fixed: the code has to be requested before the test hook can be asked for it,
    // and the profile update needs the token that verify-code returns.
    Json ask = Json::object();
    ask["email"] = email.toStdString();
    http.call(QStringLiteral("POST"), apiBase + QStringLiteral("/auth/email/request-code"), ask);
    const Json code = http.call(QStringLiteral("GET"), origin(apiBase) + QStringLiteral("/__test/code?email=")
                                                           + QString::fromLatin1(QUrl::toPercentEncoding(email)));
    Json verify = Json::object();
    verify["email"] = email.toStdString();
    verify["code"] = code.value("code", std::string());
    const Json answer = http.call(QStringLiteral("POST"), apiBase + QStringLiteral("/auth/email/verify-code"), verify);
    // A failed sign-in returns a pair of empty strings, which work detects by the empty id.
    if (!answer.is_object() || !answer.contains("accessToken"))
        return {};
    const QString token = QString::fromStdString(answer["accessToken"].get<std::string>());
    // The part before the @ without hyphens serves as both display name and username: a-b becomes
    // ab.
    const QString name = email.section(QLatin1Char('@'), 0, 0).remove(QLatin1Char('-'));
    Json profile = Json::object();
    profile["displayName"] = name.toStdString();
    profile["username"] = name.toStdString();
    profile["bio"] = "";
    http.call(QStringLiteral("PATCH"), apiBase + QStringLiteral("/users/me"), profile, token);
    return {QString::fromStdString(answer["user"]["id"].get<std::string>()), token};
}

// Changes the default TLS configuration of the whole process, adding to the CAs it already has. It
// has to run before the first request, as requests take their TLS settings from that default.
void trust(const QString &caFile)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(caFile, QSsl::Pem);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

// Has no successful return: it runs until killed, or ends with 2 when the peer cannot sign in, 4
// when the stored session is lost, or 3 through main when something throws. The folder is made
// first because the journal and the store both open files in it.
int work(const QString &profile, const QString &apiBase, const QString &caFile)
{
    trust(caFile);
    QDir().mkpath(profile);
    Journal journal(profile);
    auto store = openStore(profile);
    const AppConfig config{apiBase};
    // Each client gets the same protected store but empty preferences, so only what reached the
    // store carries over from one start to the next.
    const auto startClient = [&] {
        auto client = std::make_unique<AppState>(config, PlatformServices{store, std::make_shared<MemoryPreferences>()});
        await(client->initialize());
        return client;
    };
    // Read before the client starts, because this is what tells a first run, where being signed
    // out is normal, from a later run, where the stored token should have signed the user in.
    const bool hadSession = await(store->read(QStringLiteral("refreshToken"))).has_value();
    std::unique_ptr<AppState> client = startClient();
    if (hadSession && !client->signedIn()) {
        // A start can fail for a moment on a busy machine (the start gives up on any failure, a
        // slow answer included) and keeps the stored session: one more start tells that apart
        // from a session the last kill really lost.
        journal.add(QStringLiteral("start-retried"));
        say(QStringLiteral("the start failed; trying once more"));
        // The first client is destroyed before the second is built, so two cores do not work on
        // the one store at the same time.
        client.reset();
        // Waits in an event loop rather than sleeping, so that queued work and deferred deletions
        // still run during the pause.
        QEventLoop pause;
        QTimer::singleShot(1000, &pause, &QEventLoop::quit);
        pause.exec();
        client = startClient();
        if (!client->signedIn()) {
            journal.add(QStringLiteral("session-lost"));
            say(QStringLiteral("session lost"));
            return 4;
        }
    }
    AppState &state = *client;
    // Reached signed out only if no refresh token was stored: on the first run, or after a kill
    // that came before sign-in had saved one. The fixed address makes such a run sign in as the
    // same user name again.
    if (!state.signedIn()) {
        const QString email = QStringLiteral("kill9@example.ru");
        Json ask = Json::object();
        ask["email"] = email.toStdString();
        await(state.request(QStringLiteral("POST"), QStringLiteral("/auth/email/request-code"), ask));
        Http http;
        const Json code = http.call(QStringLiteral("GET"), origin(apiBase) + QStringLiteral("/__test/code?email=")
                                                               + QString::fromLatin1(QUrl::toPercentEncoding(email)));
        await(state.verify(email, QString::fromStdString(code.value("code", std::string()))));
    }
    // Asked separately from the sign-in, so a run killed between verify and saveProfile completes
    // its profile on the next start.
    if (state.needsProfile())
        await(state.saveProfile(QStringLiteral("Девятка"), QStringLiteral("kill9user"), QString(), std::nullopt, false));
    // Must come before the identity key is read below, since the journal records the key held once
    // the messenger has started.
    await(state.initializeMessenger());
    const QString me = state.currentUserId();
    const QString identityKey = QStringLiteral("e2ee.identity.") + me + QStringLiteral(".public");
    // Journaled on every run, not just the first, which lets verify compare the key from one run
    // to the next.
    if (auto identity = await(store->read(identityKey)))
        journal.add(QStringLiteral("identity %1 %2").arg(me, *identity));

    // One peer for every run (kept beside the journal), a new group with it each run: its
    // key is created while the kill may come.
    Http http;
    QFile peerFile(QDir(profile).filePath(QStringLiteral("peer.txt")));
    QString peerId;
    if (peerFile.open(QIODevice::ReadOnly))
        peerId = QString::fromUtf8(peerFile.readAll()).trimmed();
    // Closed here because a QFile that is already open cannot be opened again, and the same object
    // may be reopened for writing below.
    peerFile.close();
    // Empty when the file is absent or a kill came before the id was written; the peer then signs
    // in again with the same address.
    if (peerId.isEmpty()) {
        peerId = signInPeer(http, apiBase, QStringLiteral("peer@example.ru")).first;
        if (peerId.isEmpty()) {
            say(QStringLiteral("peer sign-in failed"));
            return 2;
        }
        if (peerFile.open(QIODevice::WriteOnly))
            peerFile.write(peerId.toUtf8());
        peerFile.close();
    }
    // A number from 0 to 99999999 that keeps the group titles and draft texts of different runs
    // apart.
    const QString runName = QString::number(QRandomGenerator::global()->generate() % 100000000);
    const QString chatId = await(state.createGroup(QStringLiteral("Раунд ") + runName, {peerId}, std::nullopt, QString())).id;
    // Marks the end of set-up; what follows repeats until the process is killed.
    say(QStringLiteral("ready"));

    // There is no exit condition. Each pass journals only after awaiting the step it describes,
    // except for draft-begin, which has to come first.
    for (int i = 0;; ++i) {
        const QString draft = QStringLiteral("черновик %1 %2").arg(runName).arg(i);
        // Written before the save so that a kill in between can be recognised. With draft 4 done
        // and draft 5 begun, the store may rightly hold either: the save may or may not have
        // landed.
        journal.add(QStringLiteral("draft-begin %1 %2").arg(chatId, draft));
        await(state.saveDraft(chatId, draft));
        journal.add(QStringLiteral("draft-done %1 %2").arg(chatId, draft));

        // The counter makes the text unique within this run's new group, so the loop below can
        // find the message by its text. Only a copy marked Sent is journaled; a failed or pending
        // one makes no promise to check.
        const QString text = QStringLiteral("сообщение %1").arg(i);
        await(state.sendText(chatId, text));
        for (const ChatMessage &message : state.messages().value(chatId))
            if (message.text == text && message.senderId == me && message.delivery == DeliveryState::Sent)
                journal.add(QStringLiteral("sent %1 %2").arg(chatId, message.clientId));
        // Chat keys are read back once, after the first send, as that is when the key has been
        // used.
        if (i == 0) {
            const QMap<QString, QString> all = await(store->readAll());
            // The closing dot matters: without it, chat 12 would also match the keys of chat 123.
            const QString prefix = QStringLiteral("e2ee.chat.") + me + QLatin1Char('.') + chatId + QLatin1Char('.');
            for (auto it = all.cbegin(); it != all.cend(); ++it)
                if (it.key().startsWith(prefix))
                    journal.add(QStringLiteral("chatkey %1 %2").arg(it.key(), it.value()));
        }
    }
}

// Works in two passes: it replays the journal into the state the store should hold, then compares
// that with the entries read. It needs no server. Problems are collected, so one run reports them
// together.
int verify(const QString &profile)
{
    const QStringList lines = Journal::read(profile);
    auto store = openStore(profile);
    QMap<QString, QString> entries;
    // Caught here so that an unreadable store counts as a failed check with exit 1, not as the
    // driver itself stopping with 3.
    try {
        entries = await(store->readAll());
    } catch (const std::exception &error) {
        say(QStringLiteral("FAIL: the store does not open: %1").arg(QString::fromUtf8(error.what())));
        return 1;
    }
    QStringList problems;
    QString user;
    QString identity;
    QMap<QString, QString> lastDone;     // chat → draft text
    QMap<QString, QString> lastBegun;    // chat → draft text begun after the last done
    QMap<QString, QStringList> sent;     // chat → client ids
    int retriedStarts = 0;
    for (const QString &line : lines) {
        // The third field takes the rest of the line, spaces included: "draft-done c1 черновик 7
        // 3" gives draft-done, c1 and "черновик 7 3".
        const QString kind = line.section(QLatin1Char(' '), 0, 0);
        const QString first = line.section(QLatin1Char(' '), 1, 1);
        const QString rest = line.section(QLatin1Char(' '), 2);
        if (kind == QLatin1String("identity")) {
            // Compared with the line before, and the newest then becomes the reference, so the
            // sequence K1, K1, K2, K2 reports one change, not two.
            if (!identity.isEmpty() && (first != user || rest != identity))
                problems << QStringLiteral("the identity key changed between runs");
            user = first;
            identity = rest;
        } else if (kind == QLatin1String("chatkey")) {
            // Keys from earlier runs must still be there with the same value. A missing entry
            // reads as an empty string, which differs from the journaled value as well.
            if (entries.value(first) != rest)
                problems << QStringLiteral("chat key %1 changed or vanished").arg(first);
        } else if (kind == QLatin1String("draft-begin")) {
            lastBegun[first] = rest;
        } else if (kind == QLatin1String("draft-done")) {
            lastDone[first] = rest;
            // A finished save clears the begun text, so what remains in lastBegun is a save whose
            // end was never journaled.
            lastBegun.remove(first);
        } else if (kind == QLatin1String("session-lost")) {
            problems << QStringLiteral("the stored session was refused after a kill");
        } else if (kind == QLatin1String("start-retried")) {
            // Only counted for the summary: a start that worked at the second try is not a fault
            // of the store.
            ++retriedStarts;
        } else if (kind == QLatin1String("sent")) {
            sent[first] << rest;
        }
    }
    // Without an identity line the run was killed before its messenger was up; the entry names
    // below contain the user id, so there is nothing to look up.
    if (!user.isEmpty()) {
        // The replay compared the journal with itself; this compares its last identity with what
        // the store holds now.
        const QString stored = entries.value(QStringLiteral("e2ee.identity.") + user + QStringLiteral(".public"));
        if (stored != identity)
            problems << QStringLiteral("the stored identity key is not the one journaled");
        // The journal never holds the private key, so only its presence can be tested.
        if (!entries.contains(QStringLiteral("e2ee.identity.") + user + QStringLiteral(".private")))
            problems << QStringLiteral("the private identity key is gone");
        const QString prefix = QStringLiteral("messenger.draft.") + user + QLatin1Char('.');
        for (auto it = lastDone.cbegin(); it != lastDone.cend(); ++it) {
            const QString storedDraft = entries.value(prefix + it.key());
            if (storedDraft != *it && storedDraft != lastBegun.value(it.key()))
                problems << QStringLiteral("draft of %1 lost: stored «%2», saved «%3»").arg(it.key(), storedDraft, *it);
        }
        const QString cacheKey = QStringLiteral("messenger.cache.") + user;
        // A sent line is written only after the send was confirmed, so one such line is enough to
        // require an offline copy. Without any, a missing copy is acceptable.
        if (!sent.isEmpty() && !entries.contains(cacheKey))
            problems << QStringLiteral("no offline copy although messages were sent");
        // An existing copy has to be readable even if no send was journaled.
        if (entries.contains(cacheKey)) {
            const ReadCache read = readCacheDocument(entries.value(cacheKey));
            if (read.failed || !read.messages)
                problems << QStringLiteral("the offline copy is damaged");
            else
                for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
                    // Client ids the copy holds for this chat. Of 120 journaled sends the loop
                    // below checks indexes 71 to 119, the newest 49; of 30 it checks them all, as
                    // the start index is held at 0.
                    QSet<QString> cached;
                    for (const ChatMessage &message : read.messages->value(it.key()))
                        cached.insert(message.clientId);
                    // The copy keeps the newest 100 of a chat, but the next start reloads the
                    // newest page of each kept chat (50), which replaces what was loaded. That
                    // page may also hold the send the kill interrupted (the server took it, the
                    // journal never heard): the newest 49 journaled sends are what every copy
                    // must hold.
                    for (const QString &clientId : it->mid(std::max<qsizetype>(0, it->size() - 49)))
                        if (!cached.contains(clientId))
                            problems << QStringLiteral("confirmed message %1 missing from the offline copy").arg(clientId);
                }
        }
    }
    for (const QString &problem : problems)
        say(QStringLiteral("FAIL: ") + problem);
    int sentCount = 0;
    for (const QStringList &ids : sent)
        sentCount += int(ids.size());
    // The draft figure counts chats with a finished draft, not the number of saves, since lastDone
    // keeps one text per chat.
    say(QStringLiteral("checked: %1 entries, %2 confirmed sends, %3 drafts, %4 starts tried twice")
            .arg(entries.size())
            .arg(sentCount)
            .arg(lastDone.size())
            .arg(retriedStarts));
    return problems.isEmpty() ? 0 : 1;
}

// ---- the local server ------------------------------------------------------------------

struct ServerProcess {
    QProcess process;
    // Empty until start succeeds; then the address the server printed, with the port it really
    // uses.
    QString apiBase;
    // Returns true once the server has printed its API address, and false if it exits first or 15
    // seconds pass. The port is taken from that output, so the caller can pass 0 when it has none
    // yet.
    bool start(const QString &binary, const QString &data, int port)
    {
        // With both streams merged, the address is found on either one, and a single handler later
        // drains both.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(binary, {QStringLiteral("--data"), data, QStringLiteral("--port"), QString::number(port),
                               QStringLiteral("--test-hooks")});
        const QRegularExpression address(QStringLiteral("(https://127\\.0\\.0\\.1:\\d+/api/v1)"));
        QByteArray output;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 15000 && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(50);
            // Output is collected across reads because the address can arrive in pieces. The
            // pattern ends in /api/v1, so a half-printed port number does not match early.
            output += process.readAll();
            const auto match = address.match(QString::fromUtf8(output));
            if (match.hasMatch()) {
                apiBase = match.captured(1);
                // Its console is drained from here on, so it never blocks on a full pipe.
                QObject::connect(&process, &QProcess::readyRead, &process, [this] { process.readAll(); });
                return true;
            }
        }
        return false;
    }
    // SIGKILL cannot be caught, so the server gets no chance to tidy up or write anything more.
    // The :: is needed because this method hides the system call of the same name. Waiting for the
    // end matters: the next start uses the same port and data folder.
    void kill()
    {
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished(5000);
    }
};

// One round: start, send, kill, restart, compare. Rounds on the same DATA share one chat and
// sender, kept in round-state.json, and tell their messages apart by the round number, so each
// round needs a number of its own.
int serverRound(const QString &binary, const QString &data, int round)
{
    const QString stateFile = QDir(data).filePath(QStringLiteral("round-state.json"));
    QFile saved(stateFile);
    Json known = Json::object();
    // A missing file leaves an empty object and an unparsable one gives a value that is no object.
    // In both cases the reads below fall back to port 0 and empty strings, which leads to a new
    // set-up.
    if (saved.open(QIODevice::ReadOnly))
        known = Json::parse(saved.readAll().toStdString(), nullptr, false);
    saved.close();
    const int port = known.is_object() ? known.value("port", 0) : 0;

    ServerProcess server;
    if (!server.start(binary, data, port)) {
        say(QStringLiteral("FAIL: the server did not start"));
        return 1;
    }
    trust(QDir(data).filePath(QStringLiteral("tls/ca.pem")));
    Http http;
    QString token = known.is_object() ? QString::fromStdString(known.value("token", std::string())) : QString();
    QString chatId = known.is_object() ? QString::fromStdString(known.value("chatId", std::string())) : QString();
    // Normally runs in the first round only. If the group could not be created with an id, the
    // empty chatId is saved and the next round sets up again.
    if (token.isEmpty() || chatId.isEmpty()) {
        const auto [annaId, annaToken] = signInPeer(http, server.apiBase, QStringLiteral("sender@example.ru"));
        const auto [borisId, borisToken] = signInPeer(http, server.apiBase, QStringLiteral("receiver@example.ru"));
        Json group = Json::object();
        group["title"] = "Раунды";
        group["memberIds"] = Json::array({borisId.toStdString()});
        const Json chat = http.call(QStringLiteral("POST"), server.apiBase + QStringLiteral("/chats/groups"), group, annaToken);
        token = annaToken;
        chatId = QString::fromStdString(chat.value("id", std::string()));
        Json state = Json::object();
        // Taken from the printed address, because the requested port may have been 0.
        state["port"] = QUrl(server.apiBase).port();
        state["token"] = token.toStdString();
        state["chatId"] = chatId.toStdString();
        if (saved.open(QIODevice::WriteOnly | QIODevice::Truncate))
            saved.write(QByteArray::fromStdString(state.dump()));
        saved.close();
    }

    // Sends, four at a time, until a random moment; then the server is killed.
    QStringList confirmed;
    int asked = 0;
    // From 100 to 999 ms, since bounded(900) yields 0 to 899; the kill thus lands at a different
    // point of the traffic each round.
    const int killAfterMs = 100 + int(QRandomGenerator::global()->bounded(900));
    QNetworkAccessManager manager;
    QElapsedTimer clock;
    clock.start();
    int inFlight = 0;
    // Once set, no new send starts and the replies still open only count down to the end of the
    // loop.
    bool killed = false;
    QEventLoop loop;
    // Each finished reply starts the next send, so the four calls made below become four chains
    // with at most four requests open. All of it runs on this thread's event loop, so the counters
    // need no locking.
    std::function<void()> sendOne = [&] {
        if (killed)
            return;
        // Round 3 sends r3-0, r3-1 and so on; the number rises with each request asked, whether or
        // not it is answered.
        const QString clientId = QStringLiteral("r%1-%2").arg(round).arg(asked++);
        QNetworkRequest request{QUrl(server.apiBase + QStringLiteral("/chats/") + chatId + QStringLiteral("/messages"))};
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
        Json body = Json::object();
        body["clientId"] = clientId.toStdString();
        body["type"] = "text";
        body["text"] = clientId.toStdString();
        QNetworkReply *reply = manager.post(request, QByteArray::fromStdString(body.dump()));
        ++inFlight;
        // The reply and the id are captured by value because sendOne has returned by the time this
        // runs; the captures by reference outlive the loop.
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply, clientId] {
            --inFlight;
            // Reads as 0 when the connection broke before a status arrived, so such a send is not
            // counted as confirmed.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status >= 200 && status <= 299)
                confirmed << clientId;
            reply->deleteLater();
            if (!killed)
                sendOne();
            else if (inFlight == 0)
                loop.quit();
        });
    };
    // The flag goes up before the kill, so a reply handled afterwards cannot start another send.
    // With nothing open no reply would come to end the loop, so it is ended here.
    QTimer::singleShot(killAfterMs, &loop, [&] {
        killed = true;
        server.kill();
        if (inFlight == 0)
            loop.quit();
    });
    for (int i = 0; i < 4; ++i)
        sendOne();
    // Returns once the server is dead and the last open reply has finished, so confirmed is final
    // from here on.
    loop.exec();

    ServerProcess again;
    // The same port again keeps the one in the saved state valid for later rounds.
    if (!again.start(binary, data, QUrl(server.apiBase).port())) {
        say(QStringLiteral("FAIL: the server did not start again after the kill"));
        return 1;
    }
    QSet<QString> present;
    QString before;
    // Walks back from the newest messages, 100 at a time. The cap of 1000 pages bounds the walk
    // should the cursor ever stop advancing.
    for (int page = 0; page < 1000; ++page) {
        QString url = again.apiBase + QStringLiteral("/chats/") + chatId + QStringLiteral("/messages?limit=100");
        if (!before.isEmpty())
            url += QStringLiteral("&before=") + QString::fromLatin1(QUrl::toPercentEncoding(before));
        const Json answer = http.call(QStringLiteral("GET"), url, nullptr, token);
        if (!answer.is_object() || !answer["items"].is_array() || answer["items"].empty())
            break;
        // Stays false for a page with none of this round's messages; what lies further back
        // belongs to earlier rounds, so the walk can stop. The dash in the prefix keeps round 1
        // from matching r12-0.
        bool ours = false;
        for (const Json &item : answer["items"]) {
            const QString clientId = QString::fromStdString(item.value("clientId", std::string()));
            present.insert(clientId);
            ours = ours || clientId.startsWith(QStringLiteral("r%1-").arg(round));
        }
        if (!ours || answer["nextCursor"].is_null())
            break;
        // The first item's time becomes the next cursor, which relies on each page listing its
        // oldest message first.
        before = QString::fromStdString(answer["items"].front().value("createdAt", std::string()));
    }
    // Only confirmed sends are looked up. With 120 sent and 117 answered 2xx, the other three may
    // be stored or not; neither counts as missing.
    int missing = 0;
    for (const QString &clientId : std::as_const(confirmed))
        if (!present.contains(clientId)) {
            ++missing;
            say(QStringLiteral("FAIL: %1 was answered 2xx but is gone after the restart").arg(clientId));
        }
    // Ended by request this time, and waited for, so the next round finds the port and the data
    // folder free.
    again.process.terminate();
    again.process.waitForFinished(5000);
    say(QStringLiteral("server round %1: killed after %2 ms, %3 sent, %4 answered 2xx, %5 missing")
            .arg(round).arg(killAfterMs).arg(asked).arg(confirmed.size()).arg(missing));
    return missing == 0 ? 0 : 1;
}

} // namespace

// Picks the mode by name and exact argument count, the program name included, so work with its
// three arguments needs 5. Exit 0 means the checks held and 1 that they failed; 64 is wrong usage.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    // Failures thrown by awaited calls or by reading an answer of the wrong shape end up here and
    // give exit 3, which sets a stopped run apart from a failed check.
    try {
        if (mode == QLatin1String("work") && args.size() == 5)
            return work(args[2], args[3], args[4]);
        if (mode == QLatin1String("verify") && args.size() == 3)
            return verify(args[2]);
        if (mode == QLatin1String("server-round") && args.size() == 5)
            return serverRound(args[2], args[3], args[4].toInt());
    } catch (const std::exception &error) {
        say(QStringLiteral("stopped: %1").arg(QString::fromUtf8(error.what())));
        return 3;
    }
    say(QStringLiteral("usage: kill9_driver work PROFILE API_BASE CA_FILE | verify PROFILE | server-round SERVER DATA ROUND"));
    return 64;
}
