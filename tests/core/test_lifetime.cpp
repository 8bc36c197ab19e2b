// Dropping the client while its work still waits: on the store, on the network, on a worker.
// Nothing may resume on the dropped object: no request leaves and no store operation starts
// after it has gone, and nothing crashes.

#include "core/app_state.h"
#include "e2ee/e2ee_service.h"
#include "platform/crypto/aes_gcm.h"
#include "base/async/detached.h"
#include "support/memory_stores.h"
#include "support/script_server.h"
#include "support/test_runtime.h"

#include <QCoroTimer>
#include <QTimer>
#include <QTest>
#include <functional>
#include <malloc.h>

using namespace kestalunid;
using namespace kestalunid::testing;

namespace {

#if defined(KESTALUNID_ADDRESS_SANITIZER)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

QCoro::Task<void> askForContacts(AppState *state)
{
    co_await state->request(QStringLiteral("GET"), QStringLiteral("/contacts"));
}

const QByteArray kProfile = R"({"id":"u1","username":"anna","displayName":"Анна","bio":"","avatarUrl":null})";
const QByteArray kTokens = R"({"accessToken":"A1","refreshToken":"R1"})";

// Like a store on its worker thread: every answer comes a little later, on the event loop.
class SlowSecureStore final : public SecureStore {
public:
    MemorySecureStore memory;
    int started = 0;
    std::function<void()> onStart; // called as each operation starts
    std::function<void(const QString &key)> onWritten; // called as each write has landed
    std::function<void(const QString &key)> onRead; // called as each read has its answer

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        ++started;
        if (onStart)
            onStart();
        co_await QCoro::sleepFor(std::chrono::milliseconds(15));
        if (onRead)
            onRead(key);
        co_return co_await memory.read(std::move(key));
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        ++started;
        if (onStart)
            onStart();
        co_await QCoro::sleepFor(std::chrono::milliseconds(15));
        const QString written = key;
        co_await memory.write(std::move(key), std::move(value));
        if (onWritten)
            onWritten(written);
    }
    QCoro::Task<void> remove(QString key) override
    {
        ++started;
        if (onStart)
            onStart();
        co_await QCoro::sleepFor(std::chrono::milliseconds(15));
        co_await memory.remove(std::move(key));
    }
    QCoro::Task<QMap<QString, QString>> readAll() override
    {
        ++started;
        if (onStart)
            onStart();
        co_await QCoro::sleepFor(std::chrono::milliseconds(15));
        co_return co_await memory.readAll();
    }
};

// The server's side of the end-to-end service: every answer is an empty object.
QCoro::Task<Json> answerEmpty(QString, QString, std::optional<Json>)
{
    co_return Json::object();
}

QCoro::Task<void> openText(E2eeService *service, QString clientId, E2eePayload payload)
{
    (void)co_await service->decryptText(QStringLiteral("c1"), QStringLiteral("u2"), std::move(clientId),
                                        std::move(payload), answerEmpty);
}

} // namespace

class TestLifetime : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptServer> server;
    std::shared_ptr<SlowSecureStore> store;
    std::unique_ptr<AppState> state;

    // Serves the start of a signed-in user: renewal, profile, key, lists, everything empty.
    // Answers come a little late, so the client is often dropped while one is on its way.
    void serveSignedInStart()
    {
        const auto late = [](QByteArray body) {
            return [body](const RecordedRequest &) {
                ScriptedResponse response = ScriptedResponse::json(200, body);
                response.delayMs = 10;
                return response;
            };
        };
        server->on("POST", "/api/v1/auth/refresh", late(kTokens));
        server->on("GET", "/api/v1/users/me", late(kProfile));
        server->on("PUT", "/api/v1/e2ee/device-key", late("{}"));
        for (const char *path : {"/api/v1/chats", "/api/v1/contacts", "/api/v1/calls"})
            server->on("GET", path, late("[]"));
    }

    int requestsAtDrop = -1;
    int storeCallsAtDrop = -1;

    // Drops the client on the next turn of the event loop: its work is then waiting on
    // whatever it had just started, and nothing else of it is on its way.
    void dropSoon()
    {
        QTimer::singleShot(0, this, [this] {
            if (!state)
                return;
            state.reset();
            requestsAtDrop = int(server->requests().size());
            storeCallsAtDrop = store->started;
        });
    }

    // A stored session's whole start, ended by opening the realtime channel: no request of the
    // start is on its way afterwards, so a drop meets only what the test starts next.
    bool startSignedIn()
    {
        serveSignedInStart();
        store->memory.entries.insert(QStringLiteral("refreshToken"), QStringLiteral("R0"));
        await(state->initialize());
        if (!state->signedIn())
            return false;
        return QTest::qWaitFor([this] { return !state->loading() && server->realtimeConnectionCount() == 1; }, 5000);
    }

    // Nothing reaches the server or the store once the client has gone.
    void expectSilenceAfterTheDrop()
    {
        QTRY_VERIFY(!state);
        QTest::qWait(400); // every delayed answer has come back by now
        QCOMPARE(server->requests().size(), requestsAtDrop);
        QCOMPARE(store->started, storeCallsAtDrop);
    }

private Q_SLOTS:
    // Freed memory is overwritten at once, so work that resumes on the dropped client reads
    // garbage and fails loudly instead of by luck going on with the old values. Under
    // AddressSanitizer its own allocator serves (it has no such setting) and reports any read
    // of freed memory by itself.
    void initTestCase()
    {
        if (!kAddressSanitizer)
            QVERIFY(mallopt(M_PERTURB, 0xA5) == 1);
    }

    void init()
    {
        server = std::make_unique<ScriptServer>();
        QVERIFY(server->start());
        server->trustInThisProcess();
        store = std::make_shared<SlowSecureStore>();
        state = std::make_unique<AppState>(AppConfig{server->apiBase()},
                                           PlatformServices{store, std::make_shared<MemoryPreferences>()});
    }

    // The start from a stored session waits on the store many times (token, drafts, cache,
    // device key) and on the network in between; the client is dropped at each of them.
    void droppedDuringTheMessengerStart_data()
    {
        QTest::addColumn<int>("storeCallsBeforeDrop");
        for (int calls : {1, 2, 3, 4, 5, 6, 8})
            QTest::addRow("after %d store calls", calls) << calls;
    }
    void droppedDuringTheMessengerStart()
    {
        QFETCH(int, storeCallsBeforeDrop);
        serveSignedInStart();
        store->memory.entries.insert(QStringLiteral("refreshToken"), QStringLiteral("R0"));
        store->onStart = [this, storeCallsBeforeDrop] {
            if (store->started == storeCallsBeforeDrop)
                dropSoon();
        };
        startDetached(state->initialize());
        expectSilenceAfterTheDrop();
    }

    // Dropped after the offline copy's write has landed but before the start, which waits for
    // that save, hears of it (the news comes through the event loop, after the drop).
    void droppedAsTheStartsCacheSaveEnds()
    {
        serveSignedInStart();
        store->memory.entries.insert(QStringLiteral("refreshToken"), QStringLiteral("R0"));
        store->onWritten = [this](const QString &key) {
            if (key.startsWith(QStringLiteral("messenger.cache.")))
                dropSoon();
        };
        startDetached(state->initialize());
        expectSilenceAfterTheDrop();
    }

    // Dropped while a request of the start is on its way.
    void droppedWhileARequestIsAnswered()
    {
        serveSignedInStart();
        store->memory.entries.insert(QStringLiteral("refreshToken"), QStringLiteral("R0"));
        connect(server.get(), &ScriptServer::requestReceived, this, [this] { dropSoon(); });
        startDetached(state->initialize());
        expectSilenceAfterTheDrop();
    }

    // Dropped after a renewal has ended but before the request that waited for it hears so
    // (that news comes through the event loop).
    void droppedAsARenewalEnds()
    {
        QVERIFY(startSignedIn());
        server->enqueue("GET", "/api/v1/contacts", ScriptedResponse::json(401, R"({"message":"expired"})"));
        store->onWritten = [this](const QString &key) {
            if (key == QLatin1String("refreshToken"))
                dropSoon();
        };
        startDetached(askForContacts(state.get()));
        expectSilenceAfterTheDrop();
    }

    // Dropped as the resynchronisation after "ready" ends: its end reaches the one who waits
    // for it through the event loop, after the drop.
    void droppedAsAResyncEnds()
    {
        QVERIFY(startSignedIn());
        server->sendRealtimeText(R"({"type":"ready"})");
        // The run reports "ready", each of its three loads, then its end; the drop is queued at
        // that last report, before the end of the run is heard.
        auto reports = std::make_shared<int>(0);
        connect(state.get(), &AppState::changed, this, [this, reports] {
            if (++*reports == 5)
                dropSoon();
        });
        expectSilenceAfterTheDrop();
    }

    // Dropped while the offline copy is written on the store's side.
    void droppedDuringACacheSave()
    {
        QVERIFY(startSignedIn());
        const int before = store->started;
        ChatMessage message;
        message.id = QStringLiteral("m1");
        message.chatId = QStringLiteral("c1");
        message.senderId = QStringLiteral("u2");
        message.clientId = QStringLiteral("k1");
        message.createdAt = Timestamp::now();
        state->_upsertMessage(message);
        store->onStart = [this, before] {
            if (store->started == before + 1)
                dropSoon();
        };
        const long parkedBefore = parkedFrameCount();
        startDetached(state->_saveMessengerCache());
        startDetached(state->_saveMessengerCache()); // one more waits behind it
        expectSilenceAfterTheDrop();
        // The write that landed after the drop stopped at its owner's checkpoint for good.
        QVERIFY(parkedFrameCount() > parkedBefore);
    }

    // The end-to-end service of a client dropped while it creates its identity: the next
    // store call never starts, nothing crashes.
    void e2eeServiceDroppedWhileItsIdentityIsMade_data()
    {
        QTest::addColumn<int>("storeCallsBeforeDrop");
        // read the private half, read the public half, write the private, write the public
        for (int calls : {1, 2, 3, 4})
            QTest::addRow("after %d store calls", calls) << calls;
    }
    void e2eeServiceDroppedWhileItsIdentityIsMade()
    {
        QFETCH(int, storeCallsBeforeDrop);
        state.reset();
        auto service = std::make_unique<E2eeService>(store);
        int callsAtDrop = -1;
        store->onStart = [&] {
            if (store->started == storeCallsBeforeDrop)
                QTimer::singleShot(0, this, [&] {
                    service.reset();
                    callsAtDrop = store->started;
                });
        };
        const long parkedBefore = parkedFrameCount();
        startDetached(service->initialize(QStringLiteral("u1"), answerEmpty));
        QTRY_VERIFY(!service);
        QTest::qWait(100); // the store's answer has come back by now
        QCOMPARE(store->started, callsAtDrop);
        QVERIFY(parkedFrameCount() > parkedBefore);
    }

    // Dropped as a chat key's store read ends, while two openings under that key wait for the
    // one shared search: they hear of its end through the event loop, after the drop.
    void e2eeServiceDroppedAsASharedKeySearchEnds()
    {
        state.reset();
        auto service = std::make_unique<E2eeService>(store);
        await(service->initialize(QStringLiteral("u1"), answerEmpty));
        QVERIFY(service->hasIdentity());
        const QString keyName = E2eeService::_chatKeyName(QStringLiteral("u1"), QStringLiteral("c1"), 1);
        store->memory.entries.insert(keyName, QString::fromLatin1(crypto::randomBytes(32).toBase64()));
        store->onRead = [&](const QString &key) {
            if (key == keyName)
                QTimer::singleShot(0, this, [&] { service.reset(); });
        };
        E2eePayload payload;
        payload.keyVersion = 1;
        payload.nonce = QString::fromLatin1(crypto::randomBytes(12).toBase64());
        payload.ciphertext = QStringLiteral("AAAA");
        payload.mac = QString::fromLatin1(crypto::randomBytes(16).toBase64());
        const long parkedBefore = parkedFrameCount();
        const int storeCallsBefore = store->started;
        for (const char *clientId : {"k1", "k2"})
            startDetached(openText(service.get(), QString::fromLatin1(clientId), payload));
        QTRY_VERIFY(!service);
        QTest::qWait(100);
        QCOMPARE(store->started, storeCallsBefore + 1); // one read served both
        QVERIFY(parkedFrameCount() > parkedBefore);
    }
};

QTEST_GUILESS_MAIN(TestLifetime)
#include "test_lifetime.moc"
