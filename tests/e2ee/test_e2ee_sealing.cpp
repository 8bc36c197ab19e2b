// Sealing and opening of texts, files and file metadata: round trips between two devices,
// the literal associated data, tampering of every bound value, malformed input, the file
// id, and received messages opened by the timeline (also when their key is missing).

#include "key_registry.h"


#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

using namespace kestalunid;
using namespace kestalunid::testing;

namespace {

// Most tests seal in this chat, and the literal associated data and storage entry names below
// spell out the same id, so changing it here alone would break them.
const QString kChat = QStringLiteral("chat-1");

// Returns the same Base64 text with one bit of its decoded bytes inverted. Decoding first and
// encoding again keeps the result well formed, so the change reaches the authentication check
// instead of failing as bad Base64. Without an index the middle byte is taken: byte 6 of a 12-byte
// nonce, byte 8 of a 16-byte tag. The input must decode to at least one byte, and to more than the
// given index.
QString flipped(const QString &base64Text, int at = -1)
{
    QByteArray bytes = base64(base64Text);
    const qsizetype index = at >= 0 ? at : bytes.size() / 2;
    bytes[index] = static_cast<char>(bytes[index] ^ 0x80);
    // The full name is needed because the parameter hides the function of the same name.
    return kestalunid::testing::base64Text(bytes);
}

// The fixed description that goes with most sealed files. It has a duration but no width or
// height, which lets a test tell a value that was read from one that stayed absent.
Json metadataDocument()
{
    Json document = Json::object();
    document["name"] = "отчёт.pdf";
    document["mimeType"] = "application/pdf";
    document["size"] = 5;
    document["durationMs"] = 1200;
    return document;
}

// Holds every worker of the global pool until opened (also when a check fails first).
class WorkerGate {
public:
    // Starts one blocking task for each thread the pool may have, so work queued afterwards finds
    // no free worker. This holds only if the pool is idle at that moment, which the destructor of
    // an earlier gate ensures.
    WorkerGate()
    {
        for (int i = 0; i < m_workers; ++i)
            QThreadPool::globalInstance()->start([this] { m_gate.acquire(); });
    }
    // The tasks use the semaphore through the captured pointer, so the object may not go away
    // before they end. Opening comes first, because waiting on a closed gate would never return.
    ~WorkerGate()
    {
        open();
        QThreadPool::globalInstance()->waitForDone();
    }
    // May be called more than once: a test opens the gate by hand and the destructor opens it
    // again, yet the permits are released a single time.
    void open()
    {
        if (!m_open)
            m_gate.release(m_workers);
        m_open = true;
    }

private:
    QSemaphore m_gate;
    // Read once and kept, so that the number of tasks started equals the number of permits
    // released even if the pool limit changes in between.
    const int m_workers = QThreadPool::globalInstance()->maxThreadCount();
    bool m_open = false;
};

} // namespace

// Each test gets a fresh server and two devices of different users. The usual path is to seal on
// the first device, then open on the second, which has to obtain the chat key for itself. Tests
// about tampering put the key into the second device directly, so that a refusal can come only
// from the changed value and not from a missing key.
class TestE2eeSealing : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptServer> server;
    std::unique_ptr<KeyRegistry> registry;
    std::unique_ptr<Device> anna;  // seals
    std::unique_ptr<Device> boris; // opens on another device

    // Seals as user u1 in the common chat. The client id becomes part of the associated data, so
    // whoever opens the payload must pass the same one. The result is empty when the chat has no
    // key; callers that dereference it at once rely on the chat being eligible.
    std::optional<E2eePayload> seal(const QString &text, const QString &clientId = QStringLiteral("cl-1"))
    {
        return await(anna->e2ee().encryptText(kChat, QStringLiteral("u1"), clientId, text, anna->request()));
    }
    // Reads the raw chat key from the first device's secure storage, where it lies as Base64 under
    // user, chat and version. Call it after a first sealing, which is what makes sure that the key
    // exists.
    QByteArray annaChatKey(qint64 version = 1)
    {
        return base64(anna->store->entries.value(QStringLiteral("e2ee.chat.u1.chat-1.") + QString::number(version)));
    }

private Q_SLOTS:
    // Qt Test runs this before every test function and again before every data row, so no key,
    // request count or stored version carries over from one row to the next.
    void init()
    {
        server = std::make_unique<ScriptServer>();
        QVERIFY(server->start());
        server->trustInThisProcess();
        registry = std::make_unique<KeyRegistry>(*server);
        anna = std::make_unique<Device>(*server, QStringLiteral("u1"), "A1");
        boris = std::make_unique<Device>(*server, QStringLiteral("u2"), "B1");
        anna->initialize();
        boris->initialize();
        // Both sessions are listed, since the tests seal on one device and open on the other.
        registry->serve(kChat).listedSessions = {QStringLiteral("s-A1"), QStringLiteral("s-B1")};
    }

    void textRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("latin") << "hello";
        QTest::newRow("cyrillic and emoji") << "Привет, мир! 👋🏽";
        // A UTF-8 decoder that takes a leading U+FEFF for an encoding mark drops it, and the text
        // would come back one character short.
        QTest::newRow("leading byte-order mark") << QStringLiteral("\uFEFFтекст");
        QTest::newRow("long") << QString(20000, QLatin1Char('x'));
        // In the raw string the backslashes are ordinary characters, so the text must survive
        // without being parsed or unescaped on the way.
        QTest::newRow("json of a call signal") << R"({"type":"offer","sdp":"v=0\r\n"})";
    }
    void textRoundTrip()
    {
        QFETCH(QString, text);
        const auto payload = seal(text);
        QVERIFY(payload);
        QCOMPARE(payload->keyVersion, 1);
        // AES-GCM is used with a 12-byte nonce and a full 16-byte tag.
        QCOMPARE(base64(payload->nonce).size(), 12);
        QCOMPARE(base64(payload->mac).size(), 16);
        // GCM adds no padding, so the ciphertext is as long as the plaintext in UTF-8 bytes, not
        // in characters: the row with the byte-order mark has 6 characters but 3 + 5 * 2 = 13
        // bytes.
        QCOMPARE(base64(payload->ciphertext).size(), text.toUtf8().size());

        // The wire form, keys in order.
        const Json wire = payload->toJson();
        QStringList keys;
        for (const auto &item : wire.items())
            keys.append(fromStd(item.key()));
        // Comparing lists checks the order as well as the set of keys. Alphabetical order would
        // begin with "algorithm", so this also fails if the JSON type stops keeping insertion
        // order.
        QCOMPARE(keys, (QStringList{"version", "algorithm", "keyVersion", "nonce", "ciphertext", "mac"}));
        QCOMPARE(json::requireInteger(wire, "version"), 1);
        QCOMPARE(json::requireText(wire, "algorithm"), QStringLiteral("aes-256-gcm"));
        QVERIFY(E2eePayload::fromJson(wire) == *payload);

        // The associated data, written out literally.
        const auto literal = crypto::openAesGcm(annaChatKey(), base64(payload->nonce), base64(payload->ciphertext),
                                                base64(payload->mac), "kestalunid:message:v1:chat-1:u1:cl-1:1");
        // The string above is spelled out instead of built with the service's own helper, so a
        // change to the helper's format fails here even though sealing and opening would still
        // agree with each other. A failed opening becomes empty bytes, which no row expects.
        QCOMPARE(literal.value_or(QByteArray()), text.toUtf8());

        // The other device opens it through its own envelope.
        const auto opened = await(boris->e2ee().decryptText(kChat, QStringLiteral("u1"), QStringLiteral("cl-1"), *payload,
                                                            boris->request()));
        QCOMPARE(opened.value_or(QString()), text);
    }

    // Checks that openings which need the same unknown key wait for one lookup instead of each
    // sending their own, and that a failed lookup is shared in the same way but not remembered.
    void messagesUnderOneNewKeyShareOneKeyRequest()
    {
        QList<E2eePayload> payloads;
        for (int i = 0; i < 6; ++i)
            payloads.append(*seal(QStringLiteral("сообщение %1").arg(i), QStringLiteral("cl-%1").arg(i)));
        // Both devices ask for the current key on the same path, so requests are told apart by the
        // bearer token. Without that the sealing device's own requests would be counted too.
        const auto keyRequestsOfBoris = [&] {
            int count = 0;
            for (const RecordedRequest &request : server->requestsTo("GET", "/api/v1/e2ee/chats/chat-1/keys/current"))
                count += request.headers.value("authorization") == "Bearer B1" ? 1 : 0;
            return count;
        };
        // Opened all at the same time, as a timeline page does.
        std::vector<QCoro::Task<std::optional<QString>>> openings;
        // A QCoro task starts running when it is called, up to its first suspension. All six
        // openings are therefore under way before the loop below awaits the first.
        for (int i = 0; i < payloads.size(); ++i)
            openings.push_back(boris->e2ee().decryptText(kChat, QStringLiteral("u1"), QStringLiteral("cl-%1").arg(i),
                                                      payloads[i], boris->request()));
        for (int i = 0; i < static_cast<int>(openings.size()); ++i)
            QCOMPARE(await(std::move(openings[i])).value_or(QString()), QStringLiteral("сообщение %1").arg(i));
        // Six openings, one request. A lookup for each message would give 6 here.
        QCOMPARE(keyRequestsOfBoris(), 1);

        // A version the server no longer offers: every concurrent opening yields nothing, and
        // a later one asks again.
        E2eePayload stale = payloads[0];
        // The server still offers version 1, so a lookup for version 9 gets an answer that does
        // not help.
        stale.keyVersion = 9;
        std::vector<QCoro::Task<std::optional<QString>>> misses;
        for (int i = 0; i < 3; ++i)
            misses.push_back(boris->e2ee().decryptText(kChat, QStringLiteral("u1"), QStringLiteral("cl-0"), stale,
                                                    boris->request()));
        for (auto &miss : misses)
            QVERIFY(!await(std::move(miss)));
        // The three concurrent misses add one request to the earlier one: 1 + 1 = 2. Separate
        // lookups would have given 4.
        QCOMPARE(keyRequestsOfBoris(), 2);
        QVERIFY(!await(boris->e2ee().decryptText(kChat, QStringLiteral("u1"), QStringLiteral("cl-0"), stale,
                                                 boris->request())));
        // A third request shows that the finished miss was not stored as a lasting answer. If it
        // were, a version that appears later could not be found.
        QCOMPARE(keyRequestsOfBoris(), 3);
    }

    // Both payloads come from the same text, key and client id, so only the nonce can make them
    // differ. Under GCM a repeated nonce with the same key reveals the XOR of the plaintexts and
    // makes forged tags possible.
    void eachSealingDrawsItsOwnNonce()
    {
        const auto first = seal(QStringLiteral("одно и то же"));
        const auto second = seal(QStringLiteral("одно и то же"));
        QVERIFY(first->nonce != second->nonce);
        QVERIFY(first->ciphertext != second->ciphertext);
    }

    void changedTextBindingOpensNothing_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("chat id") << "chat";
        QTest::newRow("sender") << "sender";
        QTest::newRow("client id") << "client";
        QTest::newRow("key version") << "version";
        QTest::newRow("nonce") << "nonce";
        QTest::newRow("tag") << "mac";
        QTest::newRow("ciphertext") << "ciphertext";
        QTest::newRow("nonce of 8 bytes") << "shortNonce";
    }
    // Changes exactly one value per row and expects an empty result, not an exception: input that
    // is well formed but does not authenticate is an ordinary miss.
    void changedTextBindingOpensNothing()
    {
        QFETCH(QString, change);
        auto payload = *seal(QStringLiteral("секрет"));
        const QByteArray key = annaChatKey();
        // The same key bytes under version 2 and in chat-2: only the associated data differs.
        await(boris->e2ee()._storeChatKey(kChat, 1, key));
        // Without this copy the changed version would fail for lack of a key, and the test would
        // pass without proving that the version is authenticated.
        await(boris->e2ee()._storeChatKey(kChat, 2, key));
        await(boris->e2ee()._storeChatKey(QStringLiteral("chat-2"), 1, key));
        // These start out as the values used for sealing, so a row that changes the payload leaves
        // them matching.
        QString chat = kChat, sender = QStringLiteral("u1"), client = QStringLiteral("cl-1");
        if (change == QLatin1String("chat"))
            chat = QStringLiteral("chat-2");
        else if (change == QLatin1String("sender"))
            sender = QStringLiteral("u3");
        else if (change == QLatin1String("client"))
            client = QStringLiteral("cl-2");
        else if (change == QLatin1String("version"))
            payload.keyVersion = 2;
        else if (change == QLatin1String("nonce"))
            payload.nonce = flipped(payload.nonce);
        else if (change == QLatin1String("mac"))
            payload.mac = flipped(payload.mac, 0);
        else if (change == QLatin1String("ciphertext"))
            payload.ciphertext = flipped(payload.ciphertext);
        else if (change == QLatin1String("shortNonce"))
            payload.nonce = base64Text(QByteArray(8, 'n'));
        // Every key a row may ask for is already on the device. An unchanged request count proves
        // that the refusal came from opening the payload and not from a failed key lookup.
        const qsizetype requestsBefore = server->requests().size();
        QVERIFY(!await(boris->e2ee().decryptText(chat, sender, client, payload, boris->request())));
        QCOMPARE(server->requests().size(), requestsBefore);
    }

    void malformedTextRaises_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("ciphertext not Base64") << "ciphertext";
        QTest::newRow("nonce not Base64") << "nonce";
        QTest::newRow("tag not Base64") << "mac";
        QTest::newRow("authenticated bytes not UTF-8") << "utf8";
    }
    // The counterpart of the tampering test: input that cannot be decoded raises FormatError,
    // while input that decodes but fails authentication gives an empty result. Callers have to
    // handle both.
    void malformedTextRaises()
    {
        QFETCH(QString, field);
        auto payload = *seal(QStringLiteral("текст"));
        if (field == QLatin1String("utf8")) {
            // This row seals the bad bytes with the real key and the correct associated data.
            // Authentication succeeds, so the error can only come from turning the plaintext into
            // text.
            const QByteArray nonce = crypto::randomBytes(12);
            // The explicit length covers all 11 bytes. The bytes ff and fe never occur in UTF-8,
            // and the final c3 announces a second byte that does not follow.
            const auto sealed = crypto::sealAesGcm(annaChatKey(), nonce, QByteArray("\xff\xfe broken \xc3", 11),
                                                   E2eeService::_messageAad(kChat, QStringLiteral("u1"),
                                                                            QStringLiteral("cl-1"), 1));
            payload = E2eePayload{1, base64Text(nonce), base64Text(sealed.ciphertext), base64Text(sealed.tag)};
        } else if (field == QLatin1String("ciphertext")) {
            payload.ciphertext = QStringLiteral("%%%%");
        } else if (field == QLatin1String("nonce")) {
            // Twelve bytes encode to 16 characters without padding. With 15 left, the last group
            // of four is incomplete.
            payload.nonce.chop(1);
        } else {
            // A 16-byte tag encodes with padding at its end, so this character is outside the
            // alphabet and also follows the padding.
            payload.mac = payload.mac + QStringLiteral("!");
        }
        QVERIFY_THROWS_EXCEPTION(FormatError, await(anna->e2ee().decryptText(kChat, QStringLiteral("u1"),
                                                                             QStringLiteral("cl-1"), payload,
                                                                             anna->request())));
    }

    // A number sent as text is refused instead of converted, and a missing field is an error
    // instead of an empty value.
    void payloadReadsOnlyIntegerVersion()
    {
        Json wire = seal(QStringLiteral("x"))->toJson();
        wire["keyVersion"] = "1";
        QVERIFY_THROWS_EXCEPTION(FormatError, E2eePayload::fromJson(wire));
        // Restores the valid version, so that the next check can fail only because of the missing
        // tag.
        wire["keyVersion"] = 1;
        wire.erase("mac");
        QVERIFY_THROWS_EXCEPTION(FormatError, E2eePayload::fromJson(wire));
    }

    void fileRoundTrip_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("five bytes") << 5;
        // The odd 7 bytes make the length no multiple of the 16-byte AES block, which would show
        // any padding or cut at the end.
        QTest::newRow("three megabytes") << 3 * 1024 * 1024 + 7;
    }
    // Checks a file and its metadata twice: against the literal associated data with the raw key,
    // then through the second device using only the record that goes with a message and the sealed
    // bytes.
    void fileRoundTrip()
    {
        QFETCH(int, size);
        const QByteArray plain = crypto::randomBytes(size);
        const auto sealed = await(anna->e2ee().encryptFile(kChat, plain, metadataDocument(), anna->request()));
        QVERIFY(sealed);
        QCOMPARE(sealed->keyVersion, 1);
        QCOMPARE(sealed->sealedBytes.size(), plain.size());
        // An empty file seals to empty bytes, equal to the input, so the comparison makes sense
        // only for the other sizes.
        QVERIFY(size == 0 || sealed->sealedBytes != plain);

        // Literal associated data of file and metadata.
        const QByteArray key = annaChatKey();
        const auto literalFile = crypto::openAesGcm(key, base64(sealed->nonce), sealed->sealedBytes, base64(sealed->mac),
                                                    "kestalunid:file:v1:chat-1:" + sealed->fileId.toLatin1() + ":1");
        // The fallback is a dash because the empty file is a valid result here. With an empty
        // fallback a failed opening would pass for that row.
        QCOMPARE(literalFile.value_or(QByteArray("-")), plain);
        // The metadata has its own prefix, so a sealed description cannot be passed off as a file
        // or the other way round, although key, chat, file id and version are the same.
        const auto literalMetadata = crypto::openAesGcm(
            key, base64(sealed->metadataNonce), base64(sealed->metadataCiphertext), base64(sealed->metadataMac),
            "kestalunid:file-metadata:v1:chat-1:" + sealed->fileId.toLatin1() + ":1");
        QCOMPARE(literalMetadata.value_or(QByteArray()), dumpJson(metadataDocument()));
        // File and metadata are sealed under the same chat key, so sharing a nonce between them
        // would break GCM.
        QVERIFY(sealed->nonce != sealed->metadataNonce);

        const AttachmentEncryption record = sealed->toAttachmentEncryption();
        const auto opened = await(boris->e2ee().decryptFile(kChat, record.keyVersion, record.fileId, record.nonce,
                                                            record.mac, sealed->sealedBytes, boris->request()));
        QCOMPARE(opened.value_or(QByteArray("-")), plain);
        const auto metadata = await(boris->e2ee().decryptFileMetadata(kChat, record.keyVersion, record.fileId,
                                                                      record.metadataNonce, record.metadataCiphertext,
                                                                      record.metadataMac, boris->request()));
        QVERIFY(metadata);
        QCOMPARE(dumpJson(*metadata), dumpJson(metadataDocument()));
    }

    void changedFileBindingOpensNothing_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("chat id") << "chat";
        QTest::newRow("file id") << "file";
        QTest::newRow("key version") << "version";
        QTest::newRow("nonce") << "nonce";
        QTest::newRow("tag") << "mac";
        QTest::newRow("ciphertext") << "ciphertext";
    }
    // Each row must stop both the file and its metadata from opening. Chat, file id and key
    // version are bound to both, so one change covers them; nonce, tag and ciphertext exist once
    // for each and are changed in pairs.
    void changedFileBindingOpensNothing()
    {
        QFETCH(QString, change);
        const auto sealed = *await(anna->e2ee().encryptFile(kChat, QByteArray("%PDF-1.7 content"), metadataDocument(),
                                                             anna->request()));
        const QByteArray key = annaChatKey();
        // As in the text test, the same key is placed under every chat and version a row may ask
        // for, which leaves the associated data as the only difference.
        await(boris->e2ee()._storeChatKey(kChat, 1, key));
        await(boris->e2ee()._storeChatKey(kChat, 2, key));
        await(boris->e2ee()._storeChatKey(QStringLiteral("chat-2"), 1, key));
        // A working copy for the rows to change. The file id row swaps just its first character
        // for another letter, so the id keeps its length and alphabet and is wrong only in value.
        AttachmentEncryption record = sealed.toAttachmentEncryption();
        QByteArray bytes = sealed.sealedBytes;
        QString chat = kChat;
        if (change == QLatin1String("chat"))
            chat = QStringLiteral("chat-2");
        else if (change == QLatin1String("file"))
            record.fileId[0] = record.fileId[0] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        else if (change == QLatin1String("version"))
            record.keyVersion = 2;
        else if (change == QLatin1String("nonce")) {
            record.nonce = flipped(record.nonce);
            record.metadataNonce = flipped(record.metadataNonce);
        } else if (change == QLatin1String("mac")) {
            record.mac = flipped(record.mac);
            record.metadataMac = flipped(record.metadataMac);
        } else {
            // The sealed file is raw bytes and not Base64, so a bit is inverted in place. The
            // content has 16 bytes, so index 3 exists.
            bytes[3] = static_cast<char>(bytes[3] ^ 0x01);
            record.metadataCiphertext = flipped(record.metadataCiphertext, 0);
        }
        QVERIFY(!await(boris->e2ee().decryptFile(chat, record.keyVersion, record.fileId, record.nonce, record.mac, bytes,
                                                 boris->request())));
        QVERIFY(!await(boris->e2ee().decryptFileMetadata(chat, record.keyVersion, record.fileId, record.metadataNonce,
                                                         record.metadataCiphertext, record.metadataMac,
                                                         boris->request())));
    }

    void metadataThatIsNoObject_data()
    {
        QTest::addColumn<QByteArray>("plaintext");
        QTest::addColumn<bool>("raises");
        QTest::newRow("array") << QByteArray(R"(["name"])") << false;
        QTest::newRow("number") << QByteArray("42") << false;
        QTest::newRow("text") << QByteArray(R"("файл")") << false;
        QTest::newRow("broken JSON") << QByteArray(R"({"name":)") << true;
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("not UTF-8") << QByteArray("{\"name\":\"\xff\"}") << true;
    }
    // Separates two outcomes for metadata that authenticates: valid JSON of another kind, such as
    // an array or 42, gives an empty result, while bytes that are no JSON raise FormatError.
    void metadataThatIsNoObject()
    {
        QFETCH(QByteArray, plaintext);
        QFETCH(bool, raises);
        const QByteArray key = crypto::randomBytes(32);
        // The key is stored by hand under version 5 so that the test can seal any bytes with it.
        // The service's own sealing takes a JSON document and could not produce the broken rows.
        await(anna->e2ee()._storeChatKey(kChat, 5, key));
        const QString fileId = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAA");
        const QByteArray nonce = crypto::randomBytes(12);
        const auto sealed = crypto::sealAesGcm(key, nonce, plaintext, E2eeService::_fileMetadataAad(kChat, fileId, 5));
        // Each call starts a new opening. The error comes out when the task is awaited, which is
        // why the await stands inside the checks below.
        auto open = [&] {
            return anna->e2ee().decryptFileMetadata(kChat, 5, fileId, base64Text(nonce), base64Text(sealed.ciphertext),
                                                    base64Text(sealed.tag), anna->request());
        };
        if (raises)
            QVERIFY_THROWS_EXCEPTION(FormatError, await(open()));
        else
            QVERIFY(!await(open()));
    }

    // Encrypting or decrypting a large file on the calling thread would block its event loop. The
    // test proves that the work is handed over by checking that it cannot finish while all workers
    // are held.
    void fileWorkLeavesTheCallingThread()
    {
        // An answer made in this process, so that nothing but the file work can suspend.
        RequestOperation answerAtOnce = [](QString method, QString, std::optional<Json>) -> QCoro::Task<Json> {
            // There is no co_await in this coroutine, so it finishes during the call. Replies to
            // GET name version 1, the version whose key is stored below; other methods get an
            // empty object.
            Json answer = Json::object();
            if (method == QLatin1String("GET"))
                answer["keyVersion"] = 1;
            co_return answer;
        };
        E2eeService service(std::make_shared<MemorySecureStore>());
        await(service.initialize(QStringLiteral("u1"), answerAtOnce));
        await(service._storeChatKey(kChat, 1, crypto::randomBytes(32)));
        const QByteArray plain = crypto::randomBytes(1 << 20);
        std::optional<E2eeFilePayload> sealed;

        // Every worker waits at a gate, so work handed to a worker cannot finish before the
        // gate opens; work done on the calling thread would.
        {
            // The inner scope matters: leaving it waits for the pool to become idle, so the second
            // gate can again occupy every worker.
            WorkerGate gate;
            auto sealing = service.encryptFile(kChat, plain, metadataDocument(), answerAtOnce);
            // The task has already run as far as it can without a worker. Had the encryption been
            // done on this thread, it would be ready by now.
            QVERIFY(!sealing.isReady());
            // Must come before the await, which would otherwise wait for work that no worker can
            // take.
            gate.open();
            sealed = await(std::move(sealing));
        }
        QVERIFY(sealed);
        WorkerGate gate;
        auto opening = service.decryptFile(kChat, 1, sealed->fileId, sealed->nonce, sealed->mac, sealed->sealedBytes,
                                           answerAtOnce);
        // The same proof for opening: key and answers are available at once, so only the
        // decryption can be pending.
        QVERIFY(!opening.isReady());
        gate.open();
        QCOMPARE(await(std::move(opening)).value_or(QByteArray()), plain);
    }

    // Eighteen bytes are six groups of three, and each group gives four characters: 6 * 4 = 24,
    // with no padding. The id can therefore stand in a URL or a file name as it is.
    void fileIdIsUrlSafeWithoutPadding()
    {
        QSet<QString> seen;
        // A single id may happen to contain neither of the two characters in which the standard
        // and the URL-safe alphabet differ. Over 300 ids with 7200 characters that is practically
        // impossible.
        for (int round = 0; round < 300; ++round) {
            const auto sealed = await(anna->e2ee().encryptFile(kChat, QByteArray("x"), metadataDocument(), anna->request()));
            const QString id = sealed->fileId;
            QCOMPARE(id.size(), 24);
            QVERIFY2(!id.contains(QLatin1Char('=')) && !id.contains(QLatin1Char('+')) && !id.contains(QLatin1Char('/')),
                     qPrintable(id));
            for (const QChar c : id)
                QVERIFY(c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'));
            // Qt's lenient decoder skips characters outside the alphabet, so a foreign letter
            // accepted by the loop above would leave fewer than 18 bytes.
            QCOMPARE(QByteArray::fromBase64(id.toLatin1(), QByteArray::Base64UrlEncoding).size(), 18);
            seen.insert(id);
        }
        QCOMPARE(seen.size(), 300);
    }

    // With no key for the chat, both kinds of sealing return an empty result and do not raise. The
    // caller must check it to know that nothing was encrypted.
    void chatWithoutKeySealsNothing()
    {
        registry->serve(QStringLiteral("chat-open")).eligible = false;
        QVERIFY(!await(anna->e2ee().encryptFile(QStringLiteral("chat-open"), QByteArray("x"), metadataDocument(),
                                                anna->request())));
        QVERIFY(!await(anna->e2ee().encryptText(QStringLiteral("chat-open"), QStringLiteral("u1"), QStringLiteral("c"),
                                                QStringLiteral("x"), anna->request())));
    }

    // Follows a message as it arrives: sealed text, and an attachment whose visible name and type
    // are neutral. Opening takes the real values from the sealed metadata and keeps the rest of
    // the message.
    void receivedMessageOpens()
    {
        const auto payload = *seal(QStringLiteral("Встреча в 10:00"), QStringLiteral("cl-9"));
        const auto file = *await(anna->e2ee().encryptFile(kChat, QByteArray("12345"), metadataDocument(), anna->request()));
        ChatMessage message;
        message.id = QStringLiteral("m1");
        // Has to be the id used for sealing, because it is part of the associated data; any other
        // value would give the placeholder text.
        message.clientId = QStringLiteral("cl-9");
        message.chatId = kChat;
        message.senderId = QStringLiteral("u1");
        message.encryption = payload.toMessageEncryption();
        MessageAttachment wire;
        wire.url = QStringLiteral("https://files.example/blob");
        wire.name = QStringLiteral("encrypted-") + file.fileId + QStringLiteral(".bin");
        wire.mimeType = QStringLiteral("application/octet-stream");
        wire.size = 5;
        wire.encryption = file.toAttachmentEncryption();
        message.attachment = wire;

        const ChatMessage opened = await(boris->state->_decryptMessage(message));
        QCOMPARE(opened.text, QStringLiteral("Встреча в 10:00"));
        // The sealed form stays on the opened message, next to the readable text.
        QVERIFY(opened.encryption == message.encryption);
        QCOMPARE(opened.attachment->name, QStringLiteral("отчёт.pdf"));
        QCOMPARE(opened.attachment->mimeType, QStringLiteral("application/pdf"));
        QCOMPARE(opened.attachment->durationMs, std::optional<qint64>(1200));
        // The metadata has no width, and absence must stay absence instead of turning into 0.
        QCOMPARE(opened.attachment->width, std::nullopt);
        // The address is not part of the metadata, so it has to be carried over from the received
        // attachment.
        QCOMPARE(opened.attachment->url, wire.url);
        QVERIFY(opened.attachment->encryption == wire.encryption);
    }

    void messageWithMissingKeyShowsPlaceholder()
    {
        // Sealed under version 1; the server has since moved to version 2 and this device
        // never stored version 1.
        const auto payload = *seal(QStringLiteral("старое"));
        const auto file = *await(anna->e2ee().encryptFile(kChat, QByteArray("abc"), metadataDocument(), anna->request()));
        // A reference, so the changes below alter what the server answers from now on. They come
        // after both sealings, which still need version 1.
        auto &chat = registry->chats[kChat];
        chat.version = 2;
        chat.envelopes.clear();
        // The device gets a proper envelope, but for a new key under version 2. The lookup itself
        // thus succeeds, and what is tested is a missing version and not a failing server.
        chat.envelopes[QStringLiteral("s-B1")] =
            wrapChatKey(crypto::randomBytes(32), boris->e2ee().identityPublicKey(), kChat, 2, QStringLiteral("s-B1"));

        ChatMessage message;
        message.id = QStringLiteral("m2");
        message.clientId = QStringLiteral("cl-1");
        message.chatId = kChat;
        message.senderId = QStringLiteral("u1");
        message.encryption = payload.toMessageEncryption();
        MessageAttachment wire;
        wire.url = QStringLiteral("https://files.example/2");
        wire.name = QStringLiteral("encrypted-x.bin");
        wire.mimeType = QStringLiteral("application/octet-stream");
        wire.size = 3;
        wire.encryption = file.toAttachmentEncryption();
        message.attachment = wire;

        const ChatMessage opened = await(boris->state->_decryptMessage(message));
        QCOMPARE(opened.text, QStringLiteral("🔒 Не удалось расшифровать сообщение"));
        QVERIFY(opened.encryption == message.encryption);
        // The whole attachment comes back unchanged, including its neutral name, since its
        // metadata was sealed under the same missing version.
        QVERIFY(opened.attachment == message.attachment);

        // A plain message keeps its text.
        ChatMessage plain = message;
        // Without sealed parts there is nothing to open, and the text must not be replaced by the
        // placeholder.
        plain.encryption.reset();
        plain.attachment.reset();
        plain.text = QStringLiteral("открыто");
        QCOMPARE(await(boris->state->_decryptMessage(plain)).text, QStringLiteral("открыто"));
    }

    // One damaged message from a sender or the server must not fail the page it came in:
    // it reads like a message under an unknown key.
    void damagedSealedMessageReadsAsUnreadable_data()
    {
        QTest::addColumn<QString>("part");
        QTest::newRow("text nonce not base64") << "nonce";
        QTest::newRow("text mac not base64") << "mac";
        QTest::newRow("metadata nonce not base64") << "metadataNonce";
        QTest::newRow("metadata ciphertext not base64") << "metadataCiphertext";
    }
    // Text and attachment metadata are opened independently: damage to one must leave the other
    // readable. Each row damages one field and checks both parts.
    void damagedSealedMessageReadsAsUnreadable()
    {
        QFETCH(QString, part);
        const auto payload = *seal(QStringLiteral("целое"), QStringLiteral("cl-7"));
        const auto file = *await(anna->e2ee().encryptFile(kChat, QByteArray("xyz"), metadataDocument(), anna->request()));
        ChatMessage message;
        message.id = QStringLiteral("m7");
        message.clientId = QStringLiteral("cl-7");
        message.chatId = kChat;
        message.senderId = QStringLiteral("u1");
        MessageEncryption encryption = payload.toMessageEncryption();
        MessageAttachment wire;
        wire.url = QStringLiteral("https://files.example/7");
        wire.name = QStringLiteral("encrypted-y.bin");
        wire.mimeType = QStringLiteral("application/octet-stream");
        wire.size = 3;
        AttachmentEncryption fileEncryption = file.toAttachmentEncryption();
        // Percent signs, spaces and Cyrillic letters are all outside the Base64 alphabet, so
        // decoding fails before any key is applied.
        const QString damage = QStringLiteral("%%не base64%%");
        if (part == u"nonce")
            encryption.nonce = damage;
        else if (part == u"mac")
            encryption.mac = damage;
        else if (part == u"metadataNonce")
            fileEncryption.metadataNonce = damage;
        else
            fileEncryption.metadataCiphertext = damage;
        message.encryption = encryption;
        wire.encryption = fileEncryption;
        message.attachment = wire;

        // Opening such a field through the service raises FormatError, as the malformed text test
        // shows. Here the error has to be absorbed, or the await would throw and end the test.
        const ChatMessage opened = await(boris->state->_decryptMessage(message));
        const bool textDamaged = part == u"nonce" || part == u"mac";
        QCOMPARE(opened.text, textDamaged ? QStringLiteral("🔒 Не удалось расшифровать сообщение") : QStringLiteral("целое"));
        // A damaged description leaves the attachment as it came; an intact one is opened.
        QCOMPARE(opened.attachment->name, textDamaged ? QStringLiteral("отчёт.pdf") : wire.name);
    }

    void metadataDefaults_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("width"); // -1: absent
        // A fractional width is cut, 640.9 to 640, and a height given as text is ignored. The
        // missing name becomes a fixed label and not the neutral wire name, while the missing size
        // falls back to the 77 of the received attachment.
        QTest::newRow("only dimensions") << QByteArray(R"({"width":640.9,"height":"480"})") << "Вложение"
                                         << "application/octet-stream" << qint64(77) << qint64(640);
        // The size from the metadata wins over the received 77 and is cut, not rounded: 12.7
        // becomes 12.
        QTest::newRow("real size") << QByteArray(R"({"name":"a.txt","mimeType":"text/plain","size":12.7})") << "a.txt"
                                   << "text/plain" << qint64(12) << qint64(-1);
    }
    // The metadata comes from another device and may lack fields or hold other types. The test
    // reads it through the full message path, where the defaults are applied.
    void metadataDefaults()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, name);
        QFETCH(QString, mimeType);
        QFETCH(qint64, size);
        QFETCH(qint64, width);
        const auto file = *await(anna->e2ee().encryptFile(kChat, QByteArray("abc"), *parseJson(document), anna->request()));
        ChatMessage message;
        message.id = QStringLiteral("m3");
        message.clientId = QStringLiteral("cl-3");
        message.chatId = kChat;
        message.senderId = QStringLiteral("u1");
        message.type = QStringLiteral("file");
        MessageAttachment wire;
        wire.url = QStringLiteral("https://files.example/3");
        wire.name = QStringLiteral("encrypted-a.bin");
        wire.mimeType = QStringLiteral("application/octet-stream");
        // Deliberately unlike the 3 bytes of the file and the 12 in the metadata, so the expected
        // size shows which source was used.
        wire.size = 77;
        wire.encryption = file.toAttachmentEncryption();
        message.attachment = wire;
        const ChatMessage opened = await(boris->state->_decryptMessage(message));
        QCOMPARE(opened.attachment->name, name);
        QCOMPARE(opened.attachment->mimeType, mimeType);
        QCOMPARE(opened.attachment->size, size);
        QCOMPARE(opened.attachment->width, width < 0 ? std::nullopt : std::optional<qint64>(width));
        // Holds for both rows: one gives the height as text, the other does not give it at all.
        QCOMPARE(opened.attachment->height, std::nullopt);
    }

    void shortFingerprint_data()
    {
        QTest::addColumn<QString>("fingerprint");
        QTest::addColumn<QString>("shown");
        QTest::newRow("20 hex characters") << "0a1b2c3d4e5f60718293" << "0A1B 2C3D 4E5F 6071";
        QTest::newRow("three characters") << "abc" << "ABC";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("six characters") << "abcdef" << "ABCD EF";
        QTest::newRow("exactly sixteen") << "00112233aabbccdd" << "0011 2233 AABB CCDD";
    }
    // The short form takes at most the first 16 characters, in upper case and in groups of four.
    // Of the 20 characters in the first row the last four, 8293, are dropped; shorter input is
    // grouped as far as it goes, so abcdef becomes ABCD EF, and no space is left at the end.
    void shortFingerprint()
    {
        QFETCH(QString, fingerprint);
        QFETCH(QString, shown);
        QCOMPARE(E2eeService::_shortFingerprint(fingerprint), shown);
    }
};

// Runs the tests with a core application only: the event loop that the awaited tasks need is
// there, but no display is required.
QTEST_GUILESS_MAIN(TestE2eeSealing)
#include "test_e2ee_sealing.moc"
