// Device identity and chat keys against the scripted server: publication, the first key of
// a chat, rotation for a session without an envelope, the race of two devices, envelopes
// from another device (intact and tampered) and malformed answers.

#include "key_registry.h"

#include <QTest>

using namespace kestalunid;
using namespace kestalunid::testing;

namespace {

// The same id is written out in the request paths and in the store labels below, such as
// e2ee.chat.u1.chat-7.1, so it cannot be changed here alone.
const QString kChat = QStringLiteral("chat-7");

// Publications of a chat key, as the server recorded them. Tests use the count to prove that a key
// was sent once or not at all.
QList<RecordedRequest> posts(const ScriptServer &server)
{
    return server.requestsTo("POST", "/api/v1/e2ee/chats/chat-7/keys");
}

} // namespace

// The tests drive a client through its e2ee service and then check three places: the requests the
// server recorded, the state the registry holds for a chat, and the labels written to the device's
// secure store. Checking the store matters because a key kept there outlives the service object,
// while a key that was refused must leave no trace in it.
class TestE2eeKeys : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptServer> server;
    std::unique_ptr<KeyRegistry> registry;

    // Every device talks to the one server of the running test, which lets two users exchange
    // keys. The token also fixes the session name the tests expect: A1 goes with s-A1, B1 with
    // s-B1.
    std::unique_ptr<Device> device(const char *user, const char *token)
    {
        return std::make_unique<Device>(*server, QString::fromLatin1(user), token);
    }

private Q_SLOTS:
    // Qt Test calls this before every test and every data row, so recorded requests and chat
    // states start empty and the exact counts below hold. If the check in it fails, the test
    // itself is not run.
    void init()
    {
        server = std::make_unique<ScriptServer>();
        QVERIFY(server->start());
        server->trustInThisProcess();
        registry = std::make_unique<KeyRegistry>(*server);
    }

    void firstStartStoresAndPublishesIdentity()
    {
        auto anna = device("u1", "A1");
        anna->initialize();
        const QString privateText = anna->store->entries.value(QStringLiteral("e2ee.identity.u1.private"));
        const QString publicText = anna->store->entries.value(QStringLiteral("e2ee.identity.u1.public"));
        const QByteArray privateKey = base64(privateText);
        QCOMPARE(privateKey.size(), 32);
        // stored clamped, as key generation leaves it
        QCOMPARE(static_cast<unsigned char>(privateKey[0]) & 7, 0);
        QCOMPARE(static_cast<unsigned char>(privateKey[31]) & 0xC0, 0x40);
        QCOMPARE(crypto::X25519KeyPair::fromPrivateKey(privateKey).publicKey(), base64(publicText));

        const auto puts = server->requestsTo("PUT", "/api/v1/e2ee/device-key");
        QCOMPARE(puts.size(), 1);
        // The whole body is compared, which proves that the public key is the only thing sent.
        QCOMPARE(QString::fromUtf8(puts[0].body), QStringLiteral(R"({"publicKey":"%1"})").arg(publicText));

        // A second start (a new service over the same store) reads the pair and publishes it again.
        auto again = std::make_unique<AppState>(AppConfig{server->apiBase()},
                                                PlatformServices{anna->store, std::make_shared<MemoryPreferences>()});
        // Only the store is shared with the first service; the state and the preferences are new.
        // The unchanged private key can therefore only have come from the store.
        await(again->e2ee().initialize(QStringLiteral("u1"), again->requestOperation()));
        QCOMPARE(anna->store->entries.value(QStringLiteral("e2ee.identity.u1.private")), privateText);
        QCOMPARE(again->e2ee().identityPublicKey(), base64(publicText));
        const auto allPuts = server->requestsTo("PUT", "/api/v1/e2ee/device-key");
        QCOMPARE(allPuts.size(), 2);
        // Publication happens on every start, with an identical body, so the server has to accept
        // the same key repeatedly.
        QCOMPARE(allPuts[1].body, puts[0].body);
    }

    // Each row leaves one half of the pair intact and removes or spoils the other.
    void incompleteIdentityIsReplaced_data()
    {
        QTest::addColumn<QString>("keep");      // which label survives
        QTest::addColumn<QString>("damage");    // value written over the other label ("" = removed)
        QTest::newRow("only private") << "private" << QString();
        QTest::newRow("only public") << "public" << QString();
        QTest::newRow("public not Base64") << "private" << "@@@@";
        // Valid Base64, but it decodes to 3 bytes, so this row reaches the length check that the
        // row above never gets to.
        QTest::newRow("public too short") << "private" << "AAAA";
    }
    void incompleteIdentityIsReplaced()
    {
        QFETCH(QString, keep);
        QFETCH(QString, damage);
        auto anna = device("u1", "A1");
        anna->initialize();
        // A copy, because the restart below writes the new pair into the same store.
        const auto before = anna->store->entries;
        const QString other = keep == QLatin1String("private") ? QStringLiteral("e2ee.identity.u1.public")
                                                               : QStringLiteral("e2ee.identity.u1.private");
        if (damage.isEmpty())
            anna->store->entries.remove(other);
        else
            anna->store->entries.insert(other, damage);

        auto restarted = std::make_unique<AppState>(AppConfig{server->apiBase()},
                                                    PlatformServices{anna->store, std::make_shared<MemoryPreferences>()});
        await(restarted->e2ee().initialize(QStringLiteral("u1"), restarted->requestOperation()));
        const QByteArray newPrivate = base64(anna->store->entries.value(QStringLiteral("e2ee.identity.u1.private")));
        const QByteArray newPublic = base64(anna->store->entries.value(QStringLiteral("e2ee.identity.u1.public")));
        // The private key changes even in the rows where it survived. A damaged pair is replaced
        // as a whole; the public half is not derived again from the private one.
        QVERIFY(newPrivate != base64(before.value(QStringLiteral("e2ee.identity.u1.private"))));
        QCOMPARE(crypto::X25519KeyPair::fromPrivateKey(newPrivate).publicKey(), newPublic);
        QCOMPARE(restarted->e2ee().identityPublicKey(), newPublic);
    }

    // What a failing store does to the identity depends on the user. For u9 the identity of u1
    // must go, or messages of u9 could be handled with the keys of u1. For u1 itself the identity
    // in memory is still right and stays.
    void failedStartOfAnotherUserDropsThePreviousIdentity()
    {
        auto anna = device("u1", "A1");
        anna->initialize();
        QVERIFY(anna->e2ee().hasIdentity());
        anna->store->failAll = true;
        QVERIFY_THROWS_EXCEPTION(StoreError, await(anna->e2ee().initialize(QStringLiteral("u9"), anna->request())));
        QVERIFY(!anna->e2ee().hasIdentity());
        // The session is listed so that an empty device list cannot be the reason why nothing is
        // sealed.
        registry->serve(kChat).listedSessions = {QStringLiteral("s-A1")};
        QVERIFY(!await(anna->e2ee().encryptText(kChat, QStringLiteral("u9"), QStringLiteral("cl"), QStringLiteral("x"),
                                                anna->request())));

        // The same user again keeps the identity it has when the store fails.
        anna->store->failAll = false;
        anna->initialize();
        anna->store->failAll = true;
        QVERIFY_THROWS_EXCEPTION(StoreError, await(anna->e2ee().initialize(QStringLiteral("u1"), anna->request())));
        QVERIFY(anna->e2ee().hasIdentity());
    }

    // Follows one key from its creation by Anna to its use by Boris: resolving it posts one
    // envelope per listed session, each sealed to that session's public key, and Boris then
    // fetches and opens his own.
    void firstKeyIsWrappedForEveryListedSession()
    {
        auto anna = device("u1", "A1");
        auto boris = device("u2", "B1");
        anna->initialize();
        // Both devices must have published their public keys before the key is resolved, since the
        // envelopes are sealed to those keys.
        boris->initialize();
        auto &chat = registry->serve(kChat);
        chat.listedSessions = {QStringLiteral("s-A1"), QStringLiteral("s-B1")};

        const auto key = await(anna->e2ee()._resolveChatKey(kChat, anna->request()));
        QVERIFY(key);
        QCOMPARE(key->version, 1);
        QCOMPARE(key->key.size(), 32);

        const auto sent = posts(*server);
        QCOMPARE(sent.size(), 1);
        const Json body = *parseJson(sent[0].body);
        // The number is compared as dumped JSON, so "1" in quotes or 1.0 would fail.
        QCOMPARE(QString::fromUtf8(dumpJson(Json(body.at("keyVersion")))), QStringLiteral("1"));
        QCOMPARE(body.at("envelopes").size(), size_t(2));
        // The member order is checked as well as the names. It is not alphabetical, so the
        // comparison relies on Json keeping members in the order received.
        const QStringList order{QStringLiteral("recipientSessionId"), QStringLiteral("ephemeralPublicKey"),
                                QStringLiteral("nonce"), QStringLiteral("ciphertext"), QStringLiteral("mac")};
        QStringList ephemeralKeys;
        for (const Json &envelope : body.at("envelopes")) {
            QStringList keys;
            for (const auto &item : envelope.items())
                keys.append(fromStd(item.key()));
            QCOMPARE(keys, order);
            QCOMPARE(base64(json::requireText(envelope, "nonce")).size(), 12);
            // The ciphertext is exactly as long as the 32-byte chat key; the 16-byte tag travels
            // in its own field.
            QCOMPARE(base64(json::requireText(envelope, "ciphertext")).size(), 32);
            QCOMPARE(base64(json::requireText(envelope, "mac")).size(), 16);
            ephemeralKeys.append(json::requireText(envelope, "ephemeralPublicKey"));
        }
        QCOMPARE(json::requireText(body.at("envelopes")[0], "recipientSessionId"), QStringLiteral("s-A1"));
        QCOMPARE(json::requireText(body.at("envelopes")[1], "recipientSessionId"), QStringLiteral("s-B1"));
        // Every envelope gets a fresh ephemeral pair, even within one publication.
        QVERIFY(ephemeralKeys[0] != ephemeralKeys[1]);

        // Each recipient opens its own envelope with its identity; the other's does not open for it.
        const auto borisPair = crypto::X25519KeyPair::fromPrivateKey(
            base64(boris->store->entries.value(QStringLiteral("e2ee.identity.u2.private"))));
        // value_or turns a failed unwrap into an ordinary mismatch, where dereferencing an empty
        // optional would be undefined behaviour.
        QCOMPARE(unwrapChatKey(body.at("envelopes")[1], borisPair, kChat, 1, QStringLiteral("s-B1")).value_or(QByteArray()),
                 key->key);
        // The session id and the version are the right ones for this envelope, so only the foreign
        // identity can make it fail.
        QVERIFY(!unwrapChatKey(body.at("envelopes")[0], borisPair, kChat, 1, QStringLiteral("s-A1")));

        // The label is made of user, chat and version, so users sharing a store and successive
        // versions of a key do not overwrite each other.
        QCOMPARE(base64(anna->store->entries.value(QStringLiteral("e2ee.chat.u1.chat-7.1"))), key->key);

        // Boris's device reaches the same key through the server.
        const auto opened = await(boris->e2ee()._loadChatKey(kChat, 1, boris->request()));
        QCOMPARE(opened.value_or(QByteArray()), key->key);
        QCOMPARE(base64(boris->store->entries.value(QStringLiteral("e2ee.chat.u2.chat-7.1"))), key->key);

        // Known now: the next resolve only asks for the current version.
        const qsizetype requestsBefore = server->requests().size();
        const auto repeated = await(anna->e2ee()._resolveChatKey(kChat, anna->request()));
        QCOMPARE(repeated->key, key->key);
        QCOMPARE(server->requests().size(), requestsBefore + 1);
        QCOMPARE(posts(*server).size(), 1);
    }

    // A version that exists but has no envelope for this session cannot be opened here. The client
    // makes the next one instead: the server reports 3, so it posts 4 and stores the key under 4.
    void sessionWithoutEnvelopeCreatesNextVersion()
    {
        auto anna = device("u1", "A1");
        anna->initialize();
        auto &chat = registry->serve(kChat);
        chat.version = 3; // made before this session existed: no envelope for it
        chat.listedSessions = {QStringLiteral("s-A1")};

        const auto key = await(anna->e2ee()._resolveChatKey(kChat, anna->request()));
        QVERIFY(key);
        QCOMPARE(key->version, 4);
        const auto sent = posts(*server);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(json::requireInteger(*parseJson(sent[0].body), "keyVersion"), 4);
        // The registry took over the new version, so the publication was accepted and not merely
        // sent.
        QCOMPARE(registry->chats[kChat].version, std::optional<qint64>(4));
        QVERIFY(anna->store->entries.contains(QStringLiteral("e2ee.chat.u1.chat-7.4")));
    }

    // The client sees no version, makes its own key and posts it as version 1, but is answered
    // 409. It must then ask for the current version again, open the winner's envelope and drop its
    // own key. Sealing under its own key would produce messages that no other device could open.
    void lostRaceSettlesOnTheServersVersion()
    {
        auto anna = device("u1", "A1");
        anna->initialize();
        auto &chat = registry->serve(kChat);
        chat.listedSessions = {QStringLiteral("s-A1")};
        const QByteArray winnerKey = crypto::randomBytes(32);
        const QByteArray annaPublic = anna->e2ee().identityPublicKey();
        // Another device posts version 1 just before this one.
        chat.failNextPostWith = 409;
        chat.failureMessage = QStringLiteral("Версия ключа уже существует.");
        // Changes the state only when the post arrives. Set any earlier, version 1 would show up
        // in the first query and no race would take place.
        chat.beforeFailing = [&](KeyRegistry::Chat &state) {
            state.version = 1;
            state.envelopes[QStringLiteral("s-A1")] = wrapChatKey(winnerKey, annaPublic, kChat, 1, QStringLiteral("s-A1"));
        };

        const auto payload = await(anna->e2ee().encryptText(kChat, QStringLiteral("u1"), QStringLiteral("cl-1"),
                                                            QStringLiteral("привет"), anna->request()));
        QVERIFY(payload);
        QCOMPARE(payload->keyVersion, 1);
        // Sealed under the winner's key.
        const auto opened = crypto::openAesGcm(winnerKey, base64(payload->nonce), base64(payload->ciphertext),
                                               base64(payload->mac), "kestalunid:message:v1:chat-7:u1:cl-1:1");
        QCOMPARE(QString::fromUtf8(opened.value_or(QByteArray())), QStringLiteral("привет"));
        // The store holds the winner's key under version 1, not the one generated here.
        QCOMPARE(base64(anna->store->entries.value(QStringLiteral("e2ee.chat.u1.chat-7.1"))), winnerKey);
        // One query before the post and one after the conflict.
        QCOMPARE(server->requestsTo("GET", "/api/v1/e2ee/chats/chat-7/keys/current").size(), 2);
    }

    void lostRaceWithoutServerVersionRaisesThePostError()
    {
        auto anna = device("u1", "A1");
        anna->initialize();
        auto &chat = registry->serve(kChat);
        chat.listedSessions = {QStringLiteral("s-A1")};
        // Here no version appears on the server, so there is nothing to settle on and the error
        // text of the post itself must reach the caller.
        chat.failNextPostWith = 503;
        chat.failureMessage = QStringLiteral("Сервис ключей недоступен.");
        QCOMPARE(failureOf(anna->e2ee()._resolveChatKey(kChat, anna->request())), QStringLiteral("Сервис ключей недоступен."));
        // A key the server did not accept must not be stored, or this device would later seal with
        // a key nobody else has.
        QVERIFY(!anna->store->entries.contains(QStringLiteral("e2ee.chat.u1.chat-7.1")));
    }

    void lostRaceWithoutOwnEnvelopeYieldsNothing()
    {
        auto anna = device("u1", "A1");
        anna->initialize();
        auto &chat = registry->serve(kChat);
        chat.listedSessions = {QStringLiteral("s-A1")};
        chat.failNextPostWith = 409;
        // The winner left no envelope for s-A1. The result is empty rather than an error, unlike a
        // refused post after which the server still has no version.
        chat.beforeFailing = [](KeyRegistry::Chat &state) { state.version = 1; };
        QVERIFY(!await(anna->e2ee()._resolveChatKey(kChat, anna->request())));
    }

    // Only the JSON value true makes a chat eligible. The text "true" and the number 1 count as a
    // refusal and not as a malformed answer, so the call returns nothing without raising.
    void ineligibleChatHasNoKey_data()
    {
        QTest::addColumn<QByteArray>("eligible");
        QTest::addColumn<bool>("listed");
        QTest::newRow("not eligible") << QByteArray("false") << true;
        QTest::newRow("eligible as text") << QByteArray("\"true\"") << true;
        QTest::newRow("eligible as number") << QByteArray("1") << true;
        QTest::newRow("no devices") << QByteArray("true") << false;
    }
    void ineligibleChatHasNoKey()
    {
        QFETCH(QByteArray, eligible);
        QFETCH(bool, listed);
        auto anna = device("u1", "A1");
        anna->initialize();
        auto &chat = registry->serve(kChat);
        // Parsed instead of assigned so that each row keeps its own JSON type.
        chat.eligible = *parseJson(eligible);
        if (listed)
            chat.listedSessions = {QStringLiteral("s-A1")};
        QVERIFY(!await(anna->e2ee().encryptText(kChat, QStringLiteral("u1"), QStringLiteral("cl"), QStringLiteral("текст"),
                                                anna->request())));
        // No key may be published or stored for such a chat, not even one that is made and then
        // left unused.
        QVERIFY(posts(*server).isEmpty());
        QVERIFY(!anna->store->entries.contains(QStringLiteral("e2ee.chat.u1.chat-7.1")));
    }

    // The device is never initialised, so it has no identity. Both calls must give up before any
    // network traffic, which the empty request list proves.
    void serviceWithoutIdentityNeitherSealsNorFetches()
    {
        auto anna = device("u1", "A1");
        registry->serve(kChat).listedSessions = {QStringLiteral("s-A1")};
        QVERIFY(!await(anna->e2ee().encryptText(kChat, QStringLiteral("u1"), QStringLiteral("cl"), QStringLiteral("x"),
                                                anna->request())));
        QVERIFY(!await(anna->e2ee()._loadChatKey(kChat, 1, anna->request())));
        QVERIFY(server->requests().isEmpty());
    }

    // Each row spoils one thing in an otherwise valid answer for version 1. The intact row is the
    // control: without it, the others would also pass if nothing could ever be opened.
    void envelopeThatDoesNotAuthenticateOpensNothing_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("intact") << "";
        QTest::newRow("ciphertext byte") << "ciphertext";
        QTest::newRow("nonce byte") << "nonce";
        QTest::newRow("mac byte") << "mac";
        QTest::newRow("ephemeral key") << "ephemeralPublicKey";
        QTest::newRow("other session id") << "sessionId";
        QTest::newRow("wrapped for version 2") << "version";
        QTest::newRow("low-order ephemeral key") << "lowOrder";
        QTest::newRow("short mac") << "shortMac";
    }
    void envelopeThatDoesNotAuthenticateOpensNothing()
    {
        QFETCH(QString, change);
        auto boris = device("u2", "B1");
        boris->initialize();
        const QByteArray chatKey = crypto::randomBytes(32);
        const QByteArray borisPublic = boris->e2ee().identityPublicKey();
        // In the version row the envelope is sealed for 2 while the answer and the call say 1. It
        // fails because the version is bound into the envelope.
        Json envelope = wrapChatKey(chatKey, borisPublic, kChat, change == QLatin1String("version") ? 2 : 1,
                                    QStringLiteral("s-B1"));
        const auto flipByte = [&](const char *field) {
            QByteArray bytes = base64(json::requireText(envelope, field));
            // Flipping one bit keeps the length, so the refusal has to come from authentication
            // and not from a size check. The middle byte also avoids the top bit of the last byte
            // of an X25519 key, which is ignored and would change nothing.
            bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
            envelope[field] = toStd(base64Text(bytes));
        };
        if (change == QLatin1String("ciphertext") || change == QLatin1String("nonce") || change == QLatin1String("mac")
            || change == QLatin1String("ephemeralPublicKey"))
            flipByte(change.toLatin1().constData());
        if (change == QLatin1String("lowOrder"))
            envelope["ephemeralPublicKey"] = toStd(base64Text(QByteArray(32, '\0')));
        if (change == QLatin1String("shortMac"))
            envelope["mac"] = toStd(base64Text(QByteArray(8, 'm')));

        Json response = Json::object();
        response["keyVersion"] = 1;
        response["envelope"] = envelope;
        // The envelope itself is untouched in this row. Only the session id beside it differs from
        // the one it was sealed for.
        response["sessionId"] = change == QLatin1String("sessionId") ? "s-X9" : "s-B1";

        // With the answer passed in, no query for the current version is made, as the last check
        // of this test confirms.
        const auto opened = await(boris->e2ee()._loadChatKey(kChat, 1, boris->request(), response));
        if (change.isEmpty()) {
            QCOMPARE(opened.value_or(QByteArray()), chatKey);
            QCOMPARE(base64(boris->store->entries.value(QStringLiteral("e2ee.chat.u2.chat-7.1"))), chatKey);
        } else {
            // An envelope that is readable but cannot be opened gives an empty result. Text that
            // is not Base64 raises a FormatError instead, as malformedAnswersRaise shows.
            QVERIFY(!opened);
            QVERIFY(!boris->store->entries.contains(QStringLiteral("e2ee.chat.u2.chat-7.1")));
        }
        QVERIFY(server->requestsTo("GET", "/api/v1/e2ee/chats/chat-7/keys/current").isEmpty());
    }

    // The server hands out the current version only. A request for version 2 while it holds 3
    // costs one query and finds nothing, so old messages stay readable only through keys stored
    // earlier.
    void olderVersionOpensOnlyFromOwnStore()
    {
        auto boris = device("u2", "B1");
        boris->initialize();
        auto &chat = registry->serve(kChat);
        chat.version = 3;
        // This envelope is valid for Boris, so the empty result below is due to the version and
        // not to a failed unwrap.
        chat.envelopes[QStringLiteral("s-B1")] =
            wrapChatKey(crypto::randomBytes(32), boris->e2ee().identityPublicKey(), kChat, 3, QStringLiteral("s-B1"));
        QVERIFY(!await(boris->e2ee()._loadChatKey(kChat, 2, boris->request())));
        QCOMPARE(server->requestsTo("GET", "/api/v1/e2ee/chats/chat-7/keys/current").size(), 1);

        // Stored earlier on this machine: found without the server, also after a restart.
        const QByteArray version2 = crypto::randomBytes(32);
        boris->store->entries.insert(QStringLiteral("e2ee.chat.u2.chat-7.2"), base64Text(version2));
        // A new service has no keys in memory, so version 2 must be read from the store.
        auto restarted = std::make_unique<AppState>(AppConfig{server->apiBase()},
                                                    PlatformServices{boris->store, std::make_shared<MemoryPreferences>()});
        await(restarted->e2ee().initialize(QStringLiteral("u2"), restarted->requestOperation()));
        QCOMPARE(await(restarted->e2ee()._loadChatKey(kChat, 2, restarted->requestOperation())).value_or(QByteArray()),
                 version2);
        // Still the one query from the first attempt: a stored key is found without asking the
        // server.
        QCOMPARE(server->requestsTo("GET", "/api/v1/e2ee/chats/chat-7/keys/current").size(), 1);
    }

    // The first column answers the query for the current key, the second the query for the
    // devices. Rows about devices use {} as the current answer, which means no key yet and leads
    // the client on to the device list.
    void malformedAnswersRaise_data()
    {
        QTest::addColumn<QByteArray>("current");
        QTest::addColumn<QByteArray>("devices");
        QTest::newRow("version as text") << QByteArray(R"({"keyVersion":"3"})") << QByteArray();
        QTest::newRow("version as real") << QByteArray(R"({"keyVersion":1.5})") << QByteArray();
        QTest::newRow("answer not an object") << QByteArray("[]") << QByteArray();
        QTest::newRow("envelope not Base64")
            << QByteArray(R"({"keyVersion":1,"sessionId":"s-A1","envelope":{"ephemeralPublicKey":"***","nonce":"","ciphertext":"","mac":""}})")
            << QByteArray();
        // The other fields are valid Base64, so the missing member itself has to be noticed.
        QTest::newRow("envelope without mac")
            << QByteArray(R"({"keyVersion":1,"sessionId":"s-A1","envelope":{"ephemeralPublicKey":"AAAA","nonce":"AAAA","ciphertext":"AAAA"}})")
            << QByteArray();
        QTest::newRow("device without public key") << QByteArray("{}")
                                                   << QByteArray(R"({"eligible":true,"devices":[{"sessionId":"s-A1"}]})");
        QTest::newRow("device key not Base64") << QByteArray("{}")
                                               << QByteArray(R"({"eligible":true,"devices":[{"sessionId":"s-A1","publicKey":"a b"}]})");
        // Well-formed Base64, but one byte short of the 32 an X25519 key has. This must be caught
        // before anything is sealed to it.
        QTest::newRow("device key of 31 bytes")
            << QByteArray("{}")
            << QByteArray(R"({"eligible":true,"devices":[{"sessionId":"s-A1","publicKey":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=="}]})");
        QTest::newRow("device session not text") << QByteArray("{}")
                                                 << QByteArray(R"({"eligible":true,"devices":[{"sessionId":5,"publicKey":"AAAA"}]})");
        QTest::newRow("devices not a list") << QByteArray("{}") << QByteArray(R"({"eligible":true,"devices":{}})");
    }
    void malformedAnswersRaise()
    {
        QFETCH(QByteArray, current);
        QFETCH(QByteArray, devices);
        auto anna = device("u1", "A1");
        anna->initialize();
        // Both answers are scripted directly, without registry->serve, because they are
        // deliberately unlike anything a chat state would describe.
        server->on("GET", "/api/v1/e2ee/chats/chat-7/keys/current",
                   [current](const RecordedRequest &) { return ScriptedResponse::json(200, current); });
        server->on("GET", "/api/v1/e2ee/chats/chat-7/devices",
                   [devices](const RecordedRequest &) { return ScriptedResponse::json(200, devices); });
        bool raised = false;
        try {
            await(anna->e2ee()._resolveChatKey(kChat, anna->request()));
        } catch (const FormatError &error) {
            raised = true;
            QVERIFY(!error.text().isEmpty());
        }
        // The flag catches the case where nothing is thrown. Exceptions other than FormatError
        // pass the handler and fail the test by themselves.
        QVERIFY(raised);
        // A malformed answer must stop the client before it publishes a key.
        QVERIFY(posts(*server).isEmpty());
    }

    // A failed query raises and does not yield an empty result. Empty means that the chat has no
    // usable key, and a caller could not tell the two apart if the error were swallowed.
    void serverFailureReachesTheCaller()
    {
        auto anna = device("u1", "A1");
        anna->initialize();
        server->enqueue("GET", "/api/v1/e2ee/chats/chat-7/keys/current",
                        ScriptedResponse::json(500, R"({"message":"Ошибка сервера ключей."})"));
        QCOMPARE(failureOf(anna->e2ee().encryptText(kChat, QStringLiteral("u1"), QStringLiteral("cl"), QStringLiteral("x"),
                                                    anna->request())),
                 QStringLiteral("Ошибка сервера ключей."));
    }

    void chatIdStaysOnePathSegment()
    {
        auto anna = device("u1", "A1");
        anna->initialize();
        // The slashes and the question mark of a/../b?x are percent-encoded, while the dots stay.
        // Sent raw, the id would add path segments, climb out of one with "..", and turn x into a
        // query.
        server->on("GET", "/api/v1/e2ee/chats/a%2F..%2Fb%3Fx/keys/current",
                   [](const RecordedRequest &) { return ScriptedResponse::json(200, "{}"); });
        server->on("GET", "/api/v1/e2ee/chats/a%2F..%2Fb%3Fx/devices",
                   [](const RecordedRequest &) { return ScriptedResponse::json(200, R"({"eligible":false})"); });
        QVERIFY(!await(anna->e2ee()._resolveChatKey(QStringLiteral("a/../b?x"), anna->request())));
        // The device list is the last request, so the encoding was right for the earlier query
        // too.
        QCOMPARE(server->requests().last().path, QByteArray("/api/v1/e2ee/chats/a%2F..%2Fb%3Fx/devices"));
    }

    // A login has to end with encryption ready: the user id comes from users/me, and the identity
    // is then created for that user, stored under u5 and published for the session of the new
    // token.
    void messengerStartInitialisesEncryption()
    {
        server->on("GET", "/api/v1/users/me", [](const RecordedRequest &) {
            return ScriptedResponse::json(200, R"({"id":"u5","username":"vera","displayName":"Вера"})");
        });
        // The start also loads the chat lists.
        server->on("GET", "/api/v1/chats", [](const RecordedRequest &) { return ScriptedResponse::json(200, "[]"); });
        server->on("GET", "/api/v1/contacts", [](const RecordedRequest &) { return ScriptedResponse::json(200, "[]"); });
        server->on("GET", "/api/v1/calls", [](const RecordedRequest &) { return ScriptedResponse::json(200, "[]"); });
        auto store = std::make_shared<MemorySecureStore>();
        AppState state(AppConfig{server->apiBase()}, PlatformServices{store, std::make_shared<MemoryPreferences>()});
        Json answer = Json::object();
        answer["accessToken"] = "V1";
        answer["refreshToken"] = "R";
        await(state.completeQrLogin(answer));
        QVERIFY(state.lastErrorText().isEmpty());
        QVERIFY(state.e2ee().hasIdentity());
        QCOMPARE(state.e2ee().ownerUserId().value_or(QString()), QStringLiteral("u5"));
        // The registry files public keys by session, here s-V1 for token V1, and must hold the
        // same key as the store.
        QCOMPARE(registry->publicKeys.value(QStringLiteral("s-V1")),
                 base64(store->entries.value(QStringLiteral("e2ee.identity.u5.public"))));
        // The accessor must return one and the same object each time, since the identity lives in
        // it.
        QCOMPARE(&state.e2ee(), &state.e2ee());
    }

    void messengerStartRecordsEncryptionFailure()
    {
        server->on("GET", "/api/v1/users/me", [](const RecordedRequest &) {
            return ScriptedResponse::json(200, R"({"id":"u5","username":"vera"})");
        });
        // Lets the login succeed and fails only the publication of the device key.
        server->on("PUT", "/api/v1/e2ee/device-key", [](const RecordedRequest &) {
            return ScriptedResponse::json(503, R"({"message":"Ключ устройства не сохранён."})");
        });
        AppState state(AppConfig{server->apiBase()},
                       PlatformServices{std::make_shared<MemorySecureStore>(), std::make_shared<MemoryPreferences>()});
        Json answer = Json::object();
        answer["accessToken"] = "V1";
        answer["refreshToken"] = "R";
        // The failure must not escape from the login. An exception here would fail the test;
        // instead the server's text is kept as the last error and loading ends.
        await(state.completeQrLogin(answer));
        QCOMPARE(state.lastErrorText(), QStringLiteral("Ключ устройства не сохранён."));
        QVERIFY(!state.loading());
    }
};

// Needs only a QCoreApplication, which supplies the event loop without a display.
QTEST_GUILESS_MAIN(TestE2eeKeys)
#include "test_e2ee_keys.moc"
