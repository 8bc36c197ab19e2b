// The offline cache document and the drafts: exact form, retention, loading back, the move
// from the preferences, damaged documents, coalesced saves, sign-out.

#include "timeline_fixture.h"
#include "core/cache/cache_writer.h"
#include "platform/stores/sealed_sqlite_store.h"

#include <QCoroSignal>
#include <QTemporaryDir>

using namespace kestalunid;
using namespace kestalunid::testing;

namespace {

// Ends in the id of the signed-in user, which the scripted profile answers give as u1, so the copy
// belongs to one account. Draft keys carry the user id in the same way, followed by the chat id.
const QString kCacheKey = QStringLiteral("messenger.cache.u1");

// Carries the signal that held writes wait for; `GatedStore` declares no signals of its own and
// keeps one of these as a member.
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

// A protected store whose writes wait until the test lets them through.
class GatedStore final : public SecureStore {
public:
    // Does the real storing. Setting `failWrites` on it makes a write fail after it has passed the
    // gate and been counted.
    MemorySecureStore inner;
    bool gated = true;
    // Goes up when a write arrives, while `written` grows after the gate, so a test can tell a
    // held write from one let through.
    int writesEntered = 0;
    QList<QString> written;

    QCoro::Task<std::optional<QString>> read(QString key) override { return inner.read(std::move(key)); }
    QCoro::Task<void> write(QString key, QString value) override
    {
        ++writesEntered;
        // The flag is checked again after each wake-up, so the signal alone lets nothing through.
        // Key and value are parameters taken by value and thus stay alive in the coroutine while
        // it is suspended.
        while (gated)
            co_await qCoro(&m_gate, &Gate::opened);
        written.append(value);
        co_await inner.write(std::move(key), std::move(value));
    }
    QCoro::Task<void> remove(QString key) override { return inner.remove(std::move(key)); }
    QCoro::Task<QMap<QString, QString>> readAll() override { return inner.readAll(); }
    void open()
    {
        // The flag falls before the signal: a write resumed by the signal checks it again and
        // would go back to waiting if it were still set. The gate then stays open for later
        // writes.
        gated = false;
        Q_EMIT m_gate.opened();
    }

private:
    Gate m_gate;
};

// A writer over a gated store whose snapshot is one chat's timeline, already holding "m1".
struct GatedWriter {
    GatedStore store;
    Timeline timeline;
    // The lambda reads the timeline whenever the writer asks for a snapshot, so a write holds the
    // messages present at that moment, not those at the time of the call to `save`. It captures
    // `this`, so the struct must stay where it was built, and the writer is declared after the
    // store and timeline it uses.
    CacheWriter writer{store, [this]() -> std::optional<CacheSnapshot> {
        return takeCacheSnapshot(kCacheKey, {}, {}, {{QStringLiteral("c1"), timeline}});
    }};
    GatedWriter() { timeline.append(message(QStringLiteral("m1"), QStringLiteral("u2"), 1)); }
};

// Text that does not parse comes back as a null `Json`, so callers need not handle an optional.
Json storedDocument(const MemorySecureStore &store)
{
    const auto parsed = parseJson(store.entries.value(kCacheKey).toUtf8());
    return parsed ? *parsed : Json();
}

} // namespace

// Tests the cache through a client whose protected store and preferences are open to inspection:
// `entries` and `texts` are read and filled directly. `init` runs before each test and each data
// row, so nothing stored by one reaches the next.
class TestOfflineCache : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptServer> server;
    SignedInClient client;

    AppState &state() { return *client.state; }

    // Saves the profile, which starts the messenger; the server answers the start's lists with
    // these chats and archived chats, everything else empty, and refuses the realtime channel.
    void finishProfileAndStart(const QByteArray &chats, const QByteArray &archived)
    {
        server->enqueue("PATCH", "/api/v1/users/me", ScriptedResponse::json(200, R"({"id":"u1","username":"anna"})"));
        // The two chat lists differ only in their query, so both are queued under the full path. A
        // queued answer serves one request; a repeated one would get the 404.
        server->enqueue("GET", "/api/v1/chats?archived=false&limit=100", ScriptedResponse::json(200, chats));
        server->enqueue("GET", "/api/v1/chats?archived=true&limit=100", ScriptedResponse::json(200, archived));
        server->enqueue("GET", "/api/v1/contacts", ScriptedResponse::json(200, "[]"));
        server->enqueue("GET", "/api/v1/calls?limit=100", ScriptedResponse::json(200, "[]"));
        // A handler rather than a queued answer, so it holds for any number of uploads.
        server->on("PUT", "/api/v1/e2ee/device-key", [](const RecordedRequest &) { return ScriptedResponse::empty(204); });
        // Has to come before the profile is saved, since that call starts the messenger. The
        // handshake is then treated like an ordinary request and gets a scripted answer or the
        // 404.
        server->setRealtimeAccepting(false);
        await(state().saveProfile(QStringLiteral("Анна"), QStringLiteral("anna"), {}, std::nullopt, false));
    }

private Q_SLOTS:
    void init()
    {
        server = std::make_unique<ScriptServer>();
        QVERIFY(server->start());
        // The new default configuration applies to TLS sockets created later, so the trust has to
        // be in place before the client makes its first connection.
        server->trustInThisProcess();
        client = SignedInClient();
        client.start(*server);
    }

    // Of 150 messages the newest 100 stay, m50 to m149, and from the older ones those not
    // confirmed, here m10 (failed) and m20 (sending). That makes 102 entries in order of time: m10
    // at 0, m20 at 1, m50 at 2 and m149 at 101.
    void documentHasTheStoredFormAndRetention()
    {
        server->enqueue("GET", "/api/v1/chats?archived=false&limit=100", ScriptedResponse::json(200, bytes(Json::array({chatJson("c1", "u2")}))));
        server->enqueue("GET", "/api/v1/chats?archived=true&limit=100", ScriptedResponse::json(200, bytes(Json::array({chatJson("c9")}))));
        await(state().loadChats());
        await(state().loadChats(true));
        for (int i = 0; i < 150; ++i) {
            ChatMessage m = message(QStringLiteral("m%1").arg(i), QStringLiteral("u2"), 0);
            // One millisecond between messages, so their order in time is the order of their
            // numbers.
            m.createdAt = Timestamp::fromMicros(1'700'000'000'000'000 + i * 1000);
            if (i == 10)
                m.delivery = DeliveryState::Failed;
            if (i == 20)
                m.delivery = DeliveryState::Sending;
            state()._upsertMessage(m);
        }
        // Chat c2 is in neither loaded list, yet its timeline has to be in the document all the
        // same.
        state()._upsertMessage(message(QStringLiteral("x1"), QStringLiteral("u1"), 3, DeliveryState::Sent, QStringLiteral("c2")));
        await(state()._saveMessengerCache());

        const Json document = storedDocument(*client.store);
        QStringList members;
        // The order of the members is part of the stored form: "chats" comes before
        // "archivedChats", which sorting by name would turn around.
        for (const auto &[key, value] : document.items())
            members.append(fromStd(key));
        QCOMPARE(members, (QStringList{"chats", "archivedChats", "messages"}));
        QVERIFY(document["chats"] == Json::array({state().chats()[0].toJson()}));
        QVERIFY(document["archivedChats"] == Json::array({state().archivedChats()[0].toJson()}));
        const Json &kept = document["messages"]["c1"];
        QCOMPARE(int(kept.size()), 102);
        QCOMPARE(kept[0]["id"].get<std::string>(), std::string("m10"));
        QCOMPARE(kept[1]["id"].get<std::string>(), std::string("m20"));
        QCOMPARE(kept[2]["id"].get<std::string>(), std::string("m50"));
        QCOMPARE(kept[101]["id"].get<std::string>(), std::string("m149"));
        QVERIFY(kept[2] == state().messages().value(QStringLiteral("c1"))[50].toJson());
        QCOMPARE(int(document["messages"]["c2"].size()), 1);
    }

    // The older messages that stay follow every change of their delivery state.
    void retentionFollowsDeliveryChanges()
    {
        Timeline timeline;
        for (int i = 0; i < 150; ++i) {
            ChatMessage m = message(QStringLiteral("m%1").arg(i), QStringLiteral("u2"), 0);
            m.createdAt = Timestamp::fromMicros(1'700'000'000'000'000 + i * 1000);
            if (i == 10 || i == 20)
                m.delivery = DeliveryState::Failed;
            timeline.append(m);
        }
        QCOMPARE(idsOf(retainedMessages(timeline)).mid(0, 3), (QStringList{"m10", "m20", "m50"}));
        // m10 was kept only for its failed state; once sent, it is just an old message and drops
        // out.
        timeline.replace(10, timeline[10].copyWith({.delivery = DeliveryState::Sent}));
        QCOMPARE(idsOf(retainedMessages(timeline)).mid(0, 2), (QStringList{"m20", "m50"}));
        // Leaves 149 messages. The newest 100 of them still begin at m50, and no older one is
        // unconfirmed any more.
        timeline.removeIf([](const ChatMessage &m) { return m.id == QStringLiteral("m20"); });
        QCOMPARE(retainedMessages(timeline).size(), 100);
        QCOMPARE(retainedMessages(timeline).first().id, QStringLiteral("m50"));
        // With m20 gone, index 120 is m121, which lies within the newest 100. It must not be
        // counted twice, so the size stays 100.
        timeline.replace(120, timeline[120].copyWith({.delivery = DeliveryState::Sending}));
        QCOMPARE(retainedMessages(timeline).size(), 100); // unconfirmed, but among the newest anyway
        ChatMessage oldest = timeline[0].copyWith({.delivery = DeliveryState::Failed});
        // Takes the message out and puts its failed copy back instead of calling `replace`, so
        // removal and insertion have to keep track of unconfirmed messages too. The two counted at
        // the end are m0 and m121.
        timeline.removeAt(0);
        timeline.insert(0, oldest);
        QCOMPARE(idsOf(retainedMessages(timeline)).mid(0, 2), (QStringList{"m0", "m50"}));
        QCOMPARE(timeline.unconfirmedCount(), 2);
    }

    // A builder that keeps the texts of unchanged timelines writes, after every kind of
    // change, exactly the document a fresh build writes: a replaced, added, removed or moved
    // message, a timeline that appears or goes, a copy that shares its records.
    void repeatedBuildsMatchAFreshBuild()
    {
        QList<ChatModel> chats{ChatModel::fromJson(chatJson("c1", "u2")), ChatModel::fromJson(chatJson("c2", "u3"))};
        QHash<QString, Timeline> messages;
        for (int c = 1; c <= 3; ++c) {
            Timeline timeline;
            for (int i = 0; i < 120; ++i) {
                ChatMessage m = message(QStringLiteral("c%1m%2").arg(c).arg(i), QStringLiteral("u2"), 0, DeliveryState::Sent,
                                        QStringLiteral("c%1").arg(c));
                m.createdAt = Timestamp::fromMicros(1'700'000'000'000'000 + i * 1000);
                timeline.append(m);
            }
            messages.insert(QStringLiteral("c%1").arg(c), timeline);
        }
        // Lives through all the steps, so each build meets what the earlier ones left in it;
        // `buildCacheDocument` starts from nothing with the same snapshot.
        CacheDocumentBuilder builder;
        // Captures by reference and so sees the chats and timelines as they are at each call.
        // `QFAIL` returns from the lambda only: after a difference the test is marked failed but
        // the later steps still run.
        const auto check = [&](const char *step) {
            const CacheSnapshot snapshot = takeCacheSnapshot(kCacheKey, chats, {}, messages);
            const QString built = builder.build(snapshot);
            if (built != buildCacheDocument(snapshot))
                QFAIL(qPrintable(QStringLiteral("differs after: %1").arg(QString::fromLatin1(step))));
        };
        check("the first build");
        check("no change");
        // Valid until something is inserted into the hash, which may move its values as it grows.
        // It is therefore used only for the two changes before the first insertion.
        Timeline &c1 = messages[QStringLiteral("c1")];
        c1.replace(119, c1[119].copyWith({.text = QStringLiteral("правка")}));
        check("a replaced newest message");
        // Index 5 lies before the newest 100, which are 20 to 119, so the failed state brings a
        // message into the document that was not there before.
        c1.replace(5, c1[5].copyWith({.delivery = DeliveryState::Failed}));
        check("an older message that became unconfirmed");
        // 119 messages remain, so the document still holds 100 for c2, but one older message moves
        // in to fill the gap.
        messages[QStringLiteral("c2")].removeAt(60);
        check("a removed message");
        // The same records now stand under two chat ids. The next step removes c3, and c4 has to
        // keep its full text after that.
        messages.insert(QStringLiteral("c4"), messages.value(QStringLiteral("c3")));
        check("a timeline that shares another one's records");
        messages.remove(QStringLiteral("c3"));
        check("a timeline that went");
        chats.removeFirst();
        check("a chat that left the list");
        // The quote in the id has to be escaped in the member name, or the document parsed below
        // would be broken.
        messages.insert(QStringLiteral("c\"5"), Timeline());
        check("an empty timeline under an id that needs escaping");
        const Json document = *parseJson(builder.build(takeCacheSnapshot(kCacheKey, chats, {}, messages)).toUtf8());
        QCOMPARE(int(document["messages"]["c1"].size()), 101); // the unconfirmed older one stays
        QCOMPARE(document["messages"]["c1"].back()["text"].get<std::string>(), std::string("правка"));
        QCOMPARE(int(document["messages"]["c2"].size()), 100);
    }

    // A message still being sent when the copy was saved has no send running after a restart, so
    // it must come back as failed; the confirmed one returns unchanged.
    void loadsBackWithSendingAsFailed()
    {
        state()._upsertMessage(message(QStringLiteral("m1"), QStringLiteral("u1"), 1, DeliveryState::Sending));
        state()._upsertMessage(message(QStringLiteral("m2"), QStringLiteral("u2"), 2));
        await(state()._saveMessengerCache());

        SignedInClient second;
        // Shares the first client's store, set before the start, so this client stands for the
        // program opened again on the same data.
        second.store = client.store;
        second.start(*server);
        await(second.state->_loadMessengerCache());
        const auto timeline = second.state->messages().value(QStringLiteral("c1"));
        QCOMPARE(idsOf(timeline), (QStringList{"m1", "m2"}));
        QCOMPARE(timeline[0].delivery, DeliveryState::Failed);
        QCOMPARE(timeline[1], state().messages().value(QStringLiteral("c1"))[1]);
    }

    void legacyCopyMovesIntoTheProtectedStore()
    {
        // Holds only the "chats" member. The other lists have to read as empty, and the text must
        // arrive in the protected store exactly as it was.
        const QString legacy = QString::fromUtf8(bytes(Json{{"chats", Json::array({chatJson("c5")})}}));
        client.prefs->texts.insert(kCacheKey, legacy);
        await(state()._loadMessengerCache());
        QCOMPARE(client.store->entries.value(kCacheKey), legacy);
        QVERIFY(!client.prefs->texts.contains(kCacheKey));
        QCOMPARE(state().chats().size(), 1);
        QCOMPARE(state().chats()[0].id, QStringLiteral("c5"));
        QVERIFY(state().archivedChats().isEmpty());
    }

    // -1 marks text refused as a whole, before the lists in memory are touched, so the chat loaded
    // earlier stays. Other numbers are the chats left when reading stops at a damaged part: an
    // archived chat without an id comes after "chats" was taken over, which leaves 1, while a
    // document with no usable "chats" leaves 0.
    void damagedDocumentIsDeletedSilently_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<int>("chatsKept");
        QTest::newRow("not json") << QStringLiteral("{\"chats\": [") << -1;
        QTest::newRow("a list") << QStringLiteral("[]") << -1;
        QTest::newRow("chats not a list") << QStringLiteral(R"({"chats":{}})") << 0;
        QTest::newRow("archived chat without id")
            << QString::fromUtf8(bytes(Json{{"chats", Json::array({chatJson("c1")})}, {"archivedChats", Json::array({Json{{"type", "group"}}})}}))
            << 1;
        QTest::newRow("message with a bad time")
            << QStringLiteral(R"({"messages":{"c1":[{"id":"m","chatId":"c1","senderId":"u","createdAt":"soon"}]}})") << 0;
    }
    void damagedDocumentIsDeletedSilently()
    {
        QFETCH(QString, document);
        QFETCH(int, chatsKept);
        // Puts one chat into memory first, so that a refused document (the chat stays) can be told
        // from one read in part (the chat is replaced).
        server->enqueue("GET", "/api/v1/chats?archived=false&limit=100", ScriptedResponse::json(200, bytes(Json::array({chatJson("old")}))));
        await(state().loadChats());
        client.store->entries.insert(kCacheKey, document);
        await(state()._loadMessengerCache());
        QVERIFY(!client.store->entries.contains(kCacheKey));
        QCOMPARE(state().chats().size(), chatsKept < 0 ? 1 : chatsKept);
    }

    // A copy that cannot be read counts as no copy: the start reports no error, takes its lists
    // from the server and ends with loading finished.
    void damagedDocumentDoesNotStopTheStart()
    {
        client.store->entries.insert(kCacheKey, QStringLiteral("\x01garbage"));
        finishProfileAndStart(bytes(Json::array({chatJson("c1")})), "[]");
        QVERIFY(!state().lastError());
        QCOMPARE(state().chats().size(), 1);
        QVERIFY(!state().loading());
        // The start saved a fresh document.
        QVERIFY(storedDocument(*client.store)["chats"].size() == 1);
    }

    // The start writes the offline copy again only when the lists it loads differ from the
    // copy (or there was none): the stored text, written in another spacing than the program's
    // own, shows whether it was written again.
    void startSavesOnlyWhatChanged_data()
    {
        QTest::addColumn<QByteArray>("chats");
        QTest::addColumn<QByteArray>("archived");
        QTest::addColumn<bool>("written");
        const QByteArray same = bytes(Json::array({chatJson("c1")}));
        Json renamed = chatJson("c1");
        // The id stays the same, so comparing ids alone would miss this change.
        renamed["title"] = "Новое имя";
        QTest::newRow("lists as cached") << same << QByteArray("[]") << false;
        QTest::newRow("a chat changed") << bytes(Json::array({renamed})) << QByteArray("[]") << true;
        QTest::newRow("a chat came") << bytes(Json::array({chatJson("c1"), chatJson("c2")})) << QByteArray("[]") << true;
        // The active list is as cached here; the archive alone has to bring about the write.
        QTest::newRow("archive changed") << same << bytes(Json::array({chatJson("c9")})) << true;
    }
    void startSavesOnlyWhatChanged()
    {
        QFETCH(QByteArray, chats);
        QFETCH(QByteArray, archived);
        QFETCH(bool, written);
        const QString cached = QString::fromUtf8(bytes(Json{{"chats", Json::array({chatJson("c1")})},
                                                            {"archivedChats", Json::array()},
                                                            {"messages", Json::object()}}))
            + QStringLiteral("  ");
        client.store->entries.insert(kCacheKey, cached);
        finishProfileAndStart(chats, archived);
        QVERIFY(!state().lastError());
        // The two trailing spaces of `cached` are lost in any rewrite, even one with equal
        // content, so a different text means that a write took place.
        QCOMPARE(client.store->entries.value(kCacheKey) != cached, written);
        // Either way the copy now holds the lists the server gave.
        const auto idsAndTitles = [](const Json &list) {
            // Compares ids and titles in their order; an absent field counts as empty text, and
            // other fields play no part.
            QStringList out;
            for (const Json &chat : list)
                out << QString::fromStdString(chat.value("id", "")) + QLatin1Char('/') + QString::fromStdString(chat.value("title", ""));
            return out;
        };
        const Json stored = storedDocument(*client.store);
        QCOMPARE(idsAndTitles(stored["chats"]), idsAndTitles(*parseJson(chats)));
        QCOMPARE(idsAndTitles(stored["archivedChats"]), idsAndTitles(*parseJson(archived)));
    }

    // Clearing removes the stored copy but leaves the timelines in memory. The second save must
    // write although no message has changed since the first, because what it wrote is gone.
    void clearingKeepsTheListsAndTheNextSaveWritesAgain()
    {
        state()._upsertMessage(message(QStringLiteral("m1"), QStringLiteral("u2"), 1));
        await(state()._saveMessengerCache());
        QVERIFY(client.store->entries.contains(kCacheKey));
        await(state().clearOfflineCache());
        QVERIFY(!client.store->entries.contains(kCacheKey));
        QCOMPARE(state().messages().value(QStringLiteral("c1")).size(), 1);
        await(state()._saveMessengerCache());
        QCOMPARE(int(storedDocument(*client.store)["messages"]["c1"].size()), 1);
    }

    // One write runs, one waits; the waiting one takes every change asked for before it
    // started, and each caller resumes only when its change is stored.
    void savesCoalesce()
    {
        GatedWriter gated;
        GatedStore &store = gated.store;
        Timeline &timeline = gated.timeline;
        CacheWriter &writer = gated.writer;
        bool firstDone = false, secondDone = false, thirdDone = false;
        // Named lambdas: a coroutine lambda called as a temporary would read its captures
        // after the temporary is gone.
        auto saveFirst = [&]() -> QCoro::Task<void> { co_await writer.save(); firstDone = true; };
        auto saveSecond = [&]() -> QCoro::Task<void> { co_await writer.save(); secondDone = true; };
        auto saveThird = [&]() -> QCoro::Task<void> { co_await writer.save(); thirdDone = true; };
        auto first = saveFirst();
        // Waits until the first write is held at the gate. Its snapshot has been taken by then, so
        // it contains m1 alone and the messages appended below miss it.
        QTRY_COMPARE(store.writesEntered, 1);
        timeline.append(message(QStringLiteral("m2"), QStringLiteral("u2"), 2));
        auto second = saveSecond();
        // Arrives after the second save was asked for. That save has not started, so its snapshot
        // will hold m3 as well and also serve the third caller.
        timeline.append(message(QStringLiteral("m3"), QStringLiteral("u2"), 3));
        auto third = saveThird();
        QCOMPARE(writer.writesStarted(), 1);
        QVERIFY(!firstDone && !secondDone && !thirdDone);

        // Lets the first write finish and the waiting one follow without being held. Three saves
        // thus make two writes, with one message in the first and three in the second.
        store.open();
        QTRY_VERIFY(secondDone && thirdDone);
        QVERIFY(firstDone);
        QCOMPARE(writer.writesStarted(), 2);
        QCOMPARE(store.written.size(), 2);
        QCOMPARE(int(parseJson(store.written[0].toUtf8())->at("messages").at("c1").size()), 1);
        QCOMPARE(int(parseJson(store.written[1].toUtf8())->at("messages").at("c1").size()), 3);
        QCOMPARE(store.inner.entries.value(kCacheKey), store.written[1]);
    }

    // A save nobody waits for starts a write when none runs and otherwise joins the waiting
    // one, like `save`; its failure goes nowhere and the next save writes again.
    void requestedSavesJoinTheWaitingWrite()
    {
        GatedWriter gated;
        GatedStore &store = gated.store;
        Timeline &timeline = gated.timeline;
        CacheWriter &writer = gated.writer;
        writer.request();
        // Holds right after the call, without the event loop having run: with no write under way,
        // `request` starts one directly.
        QCOMPARE(writer.writesStarted(), 1);
        QTRY_COMPARE(store.writesEntered, 1);
        timeline.append(message(QStringLiteral("m2"), QStringLiteral("u2"), 2));
        writer.request();
        bool saved = false;
        auto saveAndMark = [&]() -> QCoro::Task<void> { co_await writer.save(); saved = true; };
        // Joins the write the second `request` put in line, and the third `request` below does the
        // same, so all three are served by write number two.
        auto waiting = saveAndMark();
        timeline.append(message(QStringLiteral("m3"), QStringLiteral("u2"), 3));
        writer.request();
        QCOMPARE(writer.writesStarted(), 1);

        store.open();
        QTRY_VERIFY(saved);
        QCOMPARE(writer.writesStarted(), 2);
        QCOMPARE(store.written.size(), 2);
        QCOMPARE(int(parseJson(store.written[0].toUtf8())->at("messages").at("c1").size()), 1);
        QCOMPARE(int(parseJson(store.written[1].toUtf8())->at("messages").at("c1").size()), 3);

        // Nothing runs now: a request writes at once, and a failed one leaves the writer usable.
        store.inner.failWrites = true;
        // The gate is open by now, so this write goes straight on to the inner store and fails
        // there. Nobody awaits it, so the error must not surface in the test.
        writer.request();
        QCOMPARE(writer.writesStarted(), 3);
        // The failure flag may be taken back only after the write has reached the store; earlier,
        // the write could succeed and the case would not be tested.
        QTRY_COMPARE(store.writesEntered, 3);
        store.inner.failWrites = false;
        timeline.append(message(QStringLiteral("m4"), QStringLiteral("u2"), 4));
        // Number four, counting the failed one. It takes a new snapshot, so the document holds m1
        // to m4 and nothing is lost through the failure.
        await(writer.save());
        QCOMPARE(writer.writesStarted(), 4);
        QCOMPARE(int(parseJson(store.inner.entries.value(kCacheKey).toUtf8())->at("messages").at("c1").size()), 4);
    }

    // The store's error passes through the save to the caller awaiting it, and `await` rethrows it
    // here. The next save has to write again even though nothing changed in between.
    void failedWriteReachesItsCallers()
    {
        client.store->failWrites = true;
        state()._upsertMessage(message(QStringLiteral("m1"), QStringLiteral("u2"), 1));
        QVERIFY_THROWS_EXCEPTION(StoreError, await(state()._saveMessengerCache()));
        client.store->failWrites = false;
        await(state()._saveMessengerCache());
        QVERIFY(client.store->entries.contains(kCacheKey));
    }

    void realStoreRoundTrip()
    {
        // Declared before the store and the client, so it is destroyed after them and the database
        // is released before its directory is removed.
        QTemporaryDir dir;
        auto sealedStore = std::make_shared<SealedSqliteStore>(dir.filePath(QStringLiteral("p.sqlite")),
                                                               MasterKeySource(QStringLiteral("cache-test"), dir.filePath(QStringLiteral("p.key"))));
        // Used for its preferences alone; the state is built by hand instead of through `start`,
        // so that it works on the SQLite store.
        SignedInClient real;
        AppConfig config{server->apiBase()};
        real.state = std::make_unique<AppState>(config, PlatformServices{sealedStore, real.prefs});
        server->enqueue("GET", "/api/v1/users/me", ScriptedResponse::json(200, R"({"id":"u1"})"));
        Json tokens = Json::object();
        tokens["accessToken"] = "A1";
        tokens["refreshToken"] = "R1";
        await(real.state->completeQrLogin(tokens));
        // The time argument runs through 0 to 59 twice, so each value is shared by two messages.
        // Equal times must not change the count: 100 of the 120 are kept.
        for (int i = 0; i < 120; ++i)
            real.state->_upsertMessage(message(QStringLiteral("m%1").arg(i), QStringLiteral("u2"), i % 60));
        await(real.state->_saveMessengerCache());
        const auto stored = await(sealedStore->read(kCacheKey));
        QVERIFY(stored);
        QCOMPARE(int(parseJson(stored->toUtf8())->at("messages").at("c1").size()), 100);
    }

    // A draft is kept letter for letter, outer spaces included. Clearing it removes the entry
    // instead of storing an empty text, and a chat without a draft reads as empty.
    void draftsLiveInTheProtectedStore()
    {
        await(state().saveDraft(QStringLiteral("c1"), QStringLiteral("  черновик ")));
        QCOMPARE(client.store->entries.value(QStringLiteral("messenger.draft.u1.c1")), QStringLiteral("  черновик "));
        QCOMPARE(state().draft(QStringLiteral("c1")), QStringLiteral("  черновик "));
        await(state().clearDraft(QStringLiteral("c1")));
        QVERIFY(!client.store->entries.contains(QStringLiteral("messenger.draft.u1.c1")));
        QCOMPARE(state().draft(QStringLiteral("c1")), QString());
    }

    // Covers a draft in each place: c1 only in the protected store, c2 in both, where the text
    // from the preferences wins and overwrites the stored one, and c3 as an empty text in the
    // preferences, which is dropped without being moved. Afterwards the preferences hold nothing.
    void draftsLoadAndMigrate()
    {
        client.store->entries.insert(QStringLiteral("messenger.draft.u1.c1"), QStringLiteral("защищённый"));
        client.store->entries.insert(QStringLiteral("messenger.draft.u1.c2"), QStringLiteral("старый"));
        client.store->entries.insert(QStringLiteral("messenger.draft.u9.c1"), QStringLiteral("чужой"));
        client.prefs->texts.insert(QStringLiteral("messenger.draft.u1.c2"), QStringLiteral("из настроек"));
        client.prefs->texts.insert(QStringLiteral("messenger.draft.u1.c3"), QString());
        await(state()._loadSecureDrafts());
        QCOMPARE(state().draft(QStringLiteral("c1")), QStringLiteral("защищённый"));
        QCOMPARE(state().draft(QStringLiteral("c2")), QStringLiteral("из настроек"));
        QCOMPARE(state().draft(QStringLiteral("c3")), QString());
        QCOMPARE(client.store->entries.value(QStringLiteral("messenger.draft.u1.c2")), QStringLiteral("из настроек"));
        QVERIFY(!client.store->entries.contains(QStringLiteral("messenger.draft.u1.c3")));
        QVERIFY(client.prefs->texts.isEmpty());
        // The draft of user u9 must not turn up under a chat id made of the rest of its key, as it
        // would if the user id were not part of the prefix.
        QVERIFY(state().draft(QStringLiteral("u9.c1")).isEmpty());
    }

    void signOutRemovesCacheAndDraftsEvenWithASaveUnderWay()
    {
        await(state().saveDraft(QStringLiteral("c1"), QStringLiteral("текст")));
        client.prefs->texts.insert(QStringLiteral("messenger.draft.u1.c7"), QStringLiteral("старый"));
        // Belongs to another account and has to survive the sign-out of u1.
        client.store->entries.insert(QStringLiteral("messenger.draft.u9.c1"), QStringLiteral("чужой"));
        state()._upsertMessage(message(QStringLiteral("m1"), QStringLiteral("u2"), 1));
        state()._startCacheSave();
        state()._startCacheSave(); // one running, one waiting
        server->enqueue("POST", "/api/v1/auth/logout", ScriptedResponse::empty(204));
        await(state().logout());
        // Gives the event loop time for any write still under way; one that finished after the
        // removal would bring the cache entry back and fail the next check.
        QTest::qWait(50);
        QVERIFY(!client.store->entries.contains(kCacheKey));
        QVERIFY(!client.store->entries.contains(QStringLiteral("messenger.draft.u1.c1")));
        QVERIFY(!client.store->entries.contains(QStringLiteral("refreshToken")));
        QVERIFY(client.store->entries.contains(QStringLiteral("messenger.draft.u9.c1")));
        // Drafts not yet moved out of the preferences have to go too, or the next start would load
        // them again.
        QVERIFY(!client.prefs->texts.contains(QStringLiteral("messenger.draft.u1.c7")));
        QVERIFY(state().messages().isEmpty());
    }
};

// Runs the tests with a core application and no GUI, which gives sockets, timers and `await` their
// event loop. The moc output is included below because `Q_OBJECT` classes are defined in this
// source file itself.
QTEST_GUILESS_MAIN(TestOfflineCache)
#include "test_offline_cache.moc"
