// Chats and timelines against the scripted server: page merges racing sends, deletions and
// realtime arrivals, paging, opening sealed texts, edits, search and favourites.

#include "timeline_fixture.h"
#include "core/timeline/timeline_lookup.h"

#include <QSignalSpy>

using namespace kestalunid;
using namespace kestalunid::testing;

namespace {
// Compared as a whole string wherever a sealed text could not be opened: in a loaded page, after a
// realtime edit and in a search result.
const QString kPlaceholder = QStringLiteral("🔒 Не удалось расшифровать сообщение");
// The path is matched with its query, so parameter order counts. The older-page test appends
// "&before=..." to it, which works because it already ends in a query.
const QByteArray kNewestPage = "/api/v1/chats/c1/messages?limit=50";

// Works on its own copy, so the caller's object stays as it was. Given an empty object, it serves
// as a source for the encryption part alone, as the edit test uses it.
Json sealed(Json message)
{
    Json encryption = Json::object();
    encryption["keyVersion"] = 1;
    encryption["nonce"] = "bm9uY2U=";
    encryption["ciphertext"] = "Y2lwaGVy";
    encryption["mac"] = "bWFj";
    message["text"] = "";
    message["encryption"] = encryption;
    return message;
}
} // namespace

// Groups the timeline tests around one server and one signed-in client, both replaced before every
// test. A test queues the server's answers, drives AppState through loads or simulated realtime
// events, then reads the timeline of chat "c1" back and compares its order and content. The last
// two subjects, TimelineLookup and splicing, are tested on Timeline objects directly. Answers must
// be queued before the call that asks for them.
class TestTimeline : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptServer> server;
    SignedInClient client;

    // Valid once init() has started the client. The object is replaced for the next test, so a
    // reference must not outlive the current one.
    AppState &state() { return *client.state; }
    // Looks the chat up anew on each call, so it must be called again after a change. A chat
    // without a timeline gives an empty one, which is why tests compare the ids before indexing.
    Timeline timeline() { return state().messages().value(QStringLiteral("c1")); }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so rows of one test do not
    // see each other's messages.
    void init()
    {
        server = std::make_unique<ScriptServer>();
        QVERIFY(server->start());
        server->trustInThisProcess();
        // Dropping the old client also drops its in-memory stores; tokens and preferences of an
        // earlier test would otherwise be found at the next start.
        client = SignedInClient();
        // Needs the running server, because signing in already fetches the profile. The server's
        // request list is therefore not empty when a test begins.
        client.start(*server);
    }

    void loadChatsReplacesTheMatchingList()
    {
        // "c1" has no peer and becomes a group; "c2" names "u2" and becomes a direct chat, which
        // the peer check below relies on.
        server->enqueue("GET", "/api/v1/chats?archived=false&limit=100",
                        ScriptedResponse::json(200, bytes(Json::array({chatJson("c1"), chatJson("c2", "u2")}))));
        server->enqueue("GET", "/api/v1/chats?archived=true&limit=100",
                        ScriptedResponse::json(200, bytes(Json::array({chatJson("c9")}))));
        await(state().loadChats());
        await(state().loadChats(true));
        // Checked after both loads: the archived answer with its single chat must not have
        // replaced these two.
        QCOMPARE(state().chats().size(), 2);
        QCOMPARE(state().chats()[1].peer->id, QStringLiteral("u2"));
        QCOMPARE(state().archivedChats().size(), 1);
        QCOMPARE(state().archivedChats()[0].id, QStringLiteral("c9"));

        // A wrong shape leaves the list as it was and is raised.
        server->enqueue("GET", "/api/v1/chats?archived=false&limit=100", ScriptedResponse::json(200, R"({"items":[]})"));
        QVERIFY_THROWS_EXCEPTION(FormatError, await(state().loadChats()));
        QCOMPARE(state().chats().size(), 2);
    }

    // The newest page arrives after a send began, a message was deleted and another
    // arrived over the realtime channel: all three changes survive the merge.
    void newestPageKeepsChangesMadeWhileItLoaded()
    {
        state()._upsertMessage(message(QStringLiteral("m1"), QStringLiteral("u2"), 1));
        state()._upsertMessage(message(QStringLiteral("m2"), QStringLiteral("u2"), 2));
        state()._upsertMessage(message(QStringLiteral("m3"), QStringLiteral("u1"), 3));

        // The page still lists m2, like a snapshot taken before the deletion, and m4 is known from
        // the page alone.
        const QList<Json> page{messageJson("m1", "m1", "u2", 1), messageJson("m2", "m2", "u2", 2),
                               messageJson("m3", "m3", "u1", 3), messageJson("m4", "m4", "u2", 4)};
        // The 150 ms delay holds the answer back so that the three changes below are made while
        // the request is open.
        server->enqueue("GET", kNewestPage, ScriptedResponse::json(200, bytes(pageJson(page, true))).delayed(150));
        // The task is kept rather than awaited here; awaiting it at once would apply the page
        // before the changes and test no race.
        auto loading = state().loadMessages(QStringLiteral("c1"));

        // While the page is on its way: a send, a deletion and a realtime arrival.
        ChatMessage sending = message(QStringLiteral("local:k1"), QStringLiteral("u1"), 10, DeliveryState::Sending);
        sending.clientId = QStringLiteral("k1");
        state()._upsertMessage(sending);
        state()._onRealtimeData(QStringLiteral(R"({"type":"message.deleted","chatId":"c1","messageId":"m2"})"));
        state()._applyArrivedMessage(message(QStringLiteral("m5"), QStringLiteral("u2"), 5));

        await(std::move(loading));
        // m2 stays out although the page lists it, m4 comes from the page, and m5 and the message
        // being sent stay although the page lacks them. The times 1, 3, 4, 5 and 10 give the
        // order.
        QCOMPARE(idsOf(timeline()), (QStringList{"m1", "m3", "m4", "m5", "local:k1"}));
        QCOMPARE(timeline().last().delivery, DeliveryState::Sending);
        QVERIFY(state().hasMoreMessages(QStringLiteral("c1")));
    }

    // The ids "local:k1" and "s1" differ, so the two are matched by client id "k1" and sender
    // "u1". The result is one message with the server's id, text and state, and the failed mark is
    // gone.
    void serverCopyReplacesTheLocalMessage()
    {
        ChatMessage local = message(QStringLiteral("local:k1"), QStringLiteral("u1"), 7, DeliveryState::Failed);
        local.clientId = QStringLiteral("k1");
        state()._upsertMessage(local);
        Json copy = messageJson("s1", "k1", "u1", 8, QStringLiteral("с сервера"));
        server->enqueue("GET", kNewestPage, ScriptedResponse::json(200, bytes(pageJson({copy}, false))));
        await(state().loadMessages(QStringLiteral("c1")));
        QCOMPARE(idsOf(timeline()), QStringList{"s1"});
        QCOMPARE(timeline()[0].text, QStringLiteral("с сервера"));
        QCOMPARE(timeline()[0].delivery, DeliveryState::Sent);
        QVERIFY(!state().hasMoreMessages(QStringLiteral("c1")));
    }

    void olderPageAsksBeforeTheOldestMessage()
    {
        // Without a loaded timeline the newest page is asked for.
        server->enqueue("GET", kNewestPage,
                        ScriptedResponse::json(200, bytes(pageJson({messageJson("m5", "m5", "u2", 5)}, true))));
        await(state().loadMessages(QStringLiteral("c1"), true));
        QCOMPARE(server->requests().last().path, kNewestPage);

        // The oldest loaded message is m5 at second 5, so its time becomes the limit, with the
        // colons percent-encoded as %3A.
        const QByteArray older = kNewestPage + "&before=2024-05-01T09%3A30%3A05.000Z";
        // Listed newest first, m2 before m1, to show that the merge sorts by time instead of
        // keeping the order of the answer.
        server->enqueue("GET", older, ScriptedResponse::json(200, bytes(pageJson({messageJson("m2", "m2", "u2", 2),
                                                                                  messageJson("m1", "m1", "u2", 1)}, false))));
        await(state().loadMessages(QStringLiteral("c1"), true));
        QCOMPARE(server->requests().last().path, older);
        QCOMPARE(idsOf(timeline()), (QStringList{"m1", "m2", "m5"}));
        // The first page carried a cursor and this one has null, so the flag has to turn from true
        // to false.
        QVERIFY(!state().hasMoreMessages(QStringLiteral("c1")));
    }

    // Every answer is valid JSON, so the error must come from checking the shape: the page itself,
    // its item list, a message's id and a message's time.
    void pageOfWrongShapeChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("list") << QByteArray("[]");
        QTest::newRow("items not a list") << QByteArray(R"({"items":{}})");
        QTest::newRow("message without id") << QByteArray(R"({"items":[{"chatId":"c1","senderId":"u2","createdAt":"2024-05-01T09:30:00Z"}]})");
        QTest::newRow("unparsable time") << QByteArray(R"({"items":[{"id":"x","chatId":"c1","senderId":"u2","createdAt":"gestern"}]})");
    }
    void pageOfWrongShapeChangesNothing()
    {
        QFETCH(QByteArray, answer);
        // Gives the timeline something to lose: a failed load must neither empty it nor add part
        // of the page.
        state()._upsertMessage(message(QStringLiteral("m1"), QStringLiteral("u2"), 1));
        server->enqueue("GET", kNewestPage, ScriptedResponse::json(200, answer));
        QVERIFY_THROWS_EXCEPTION(FormatError, await(state().loadMessages(QStringLiteral("c1"))));
        QCOMPARE(idsOf(timeline()), QStringList{"m1"});
    }

    // The client has been given no chat key. The message is still listed, and its encryption
    // record is kept beside the placeholder text.
    void sealedTextWithoutKeyShowsThePlaceholder()
    {
        server->enqueue("GET", kNewestPage,
                        ScriptedResponse::json(200, bytes(pageJson({sealed(messageJson("m1", "m1", "u2", 1))}, false))));
        await(state().loadMessages(QStringLiteral("c1")));
        QCOMPARE(timeline()[0].text, kPlaceholder);
        QVERIFY(timeline()[0].encryption.has_value());
    }

    void upsertKeepsTheTimelineSortedAndPublishesOthersMessages()
    {
        // The spy has to exist before the first arrival, since it counts just the signals sent
        // after its creation.
        QSignalSpy incoming(&state(), &AppState::incomingMessages);
        for (int second : {5, 1, 9, 3, 7})
            state()._applyArrivedMessage(message(QStringLiteral("m%1").arg(second), QStringLiteral("u2"), second));
        // Sent by "u1", the signed-in user: it is sorted in at second 4 but not announced, so the
        // count stays at the five messages of "u2".
        state()._applyArrivedMessage(message(QStringLiteral("mine"), QStringLiteral("u1"), 4));
        QCOMPARE(idsOf(timeline()), (QStringList{"m1", "m3", "mine", "m5", "m7", "m9"}));
        QCOMPARE(incoming.count(), 5);

        // Same client id: replaced, and moved to where its new time belongs.
        ChatMessage moved = message(QStringLiteral("s3"), QStringLiteral("u2"), 8);
        // The builder uses the id as client id too, so "m3" names the message at second 3. That
        // one disappears, and its successor at second 8 lands between m7 and m9.
        moved.clientId = QStringLiteral("m3");
        state()._upsertMessage(moved);
        QCOMPARE(idsOf(timeline()), (QStringList{"m1", "mine", "m5", "m7", "s3", "m9"}));
    }

    // A client id is chosen by the sender's device: another member reusing it (by chance or
    // to hide a message) gets a message of their own instead of replacing someone else's.
    void clientIdMatchesOnlyTheSameSender()
    {
        state()._applyArrivedMessage(message(QStringLiteral("m1"), QStringLiteral("u2"), 1));
        ChatMessage forged = message(QStringLiteral("m2"), QStringLiteral("u3"), 2);
        forged.clientId = QStringLiteral("m1"); // the client id of u2's message
        forged.text = QStringLiteral("ничего не было");
        state()._applyArrivedMessage(forged);
        QCOMPARE(idsOf(timeline()), (QStringList{"m1", "m2"}));
        QCOMPARE(timeline()[0].text, QStringLiteral("текст"));

        // The sender's own server copy still replaces its local one through the client id.
        ChatMessage confirmed = message(QStringLiteral("srv-1"), QStringLiteral("u2"), 3);
        // Two messages now carry client id "m1", one from "u2" and one from "u3". The sender
        // decides: u2's is replaced and moves to second 3, behind m2.
        confirmed.clientId = QStringLiteral("m1");
        state()._upsertMessage(confirmed);
        QCOMPARE(idsOf(timeline()), (QStringList{"m2", "srv-1"}));
    }

    // An index of a timeline changed in place (same storage, same length) must not be
    // trusted: it would no longer find the message now in that place.
    void lookupNoticesAChangeInPlace()
    {
        Timeline list(QList<ChatMessage>{message(QStringLiteral("m1"), QStringLiteral("u2"), 1),
                                         message(QStringLiteral("m2"), QStringLiteral("u2"), 2),
                                         message(QStringLiteral("m3"), QStringLiteral("u2"), 3)});
        TimelineLookup lookup;
        QCOMPARE(lookup.findById(list, QStringLiteral("m2")), 1);
        // The new record has the same time and the list still has three entries, so neither length
        // nor order reveals the change.
        list.replace(1, message(QStringLiteral("m9"), QStringLiteral("u2"), 2));
        QCOMPARE(lookup.findById(list, QStringLiteral("m9")), 1);
        QCOMPARE(lookup.findById(list, QStringLiteral("m2")), -1);
        // No message has the id "x", so the match must come from sender "u2" with client id "m9".
        QCOMPARE(lookup.find(list, QStringLiteral("x"), QStringLiteral("u2"), QStringLiteral("m9")), 1);
    }

    void realtimeEditReplacesTextAndTime()
    {
        state()._upsertMessage(message(QStringLiteral("m1"), QStringLiteral("u2"), 1));
        // Not loaded: nothing happens (no timeline is created either).
        await(state()._receiveRealtimeEdit(Json::parse(R"({"chatId":"c2","messageId":"m1","text":"x","editedAt":"2024-05-02T10:00:00Z"})")));
        QVERIFY(!state().messages().contains(QStringLiteral("c2")));

        // The time has microseconds; keeping only milliseconds would lose the final 123 and fail
        // the comparison below.
        await(state()._receiveRealtimeEdit(Json::parse(R"({"chatId":"c1","messageId":"m1","text":"новый","editedAt":"2024-05-02T10:00:00.000123Z"})")));
        QCOMPARE(timeline()[0].text, QStringLiteral("новый"));
        QCOMPARE(timeline()[0].editedAt->toIsoString(), QStringLiteral("2024-05-02T10:00:00.000123Z"));

        // A sealed edit carries no "text" field at all. The message was clear until now and must
        // take over the encryption record from the edit.
        Json sealedEdit = Json::parse(R"({"chatId":"c1","messageId":"m1","editedAt":"2024-05-02T11:00:00Z"})");
        sealedEdit["encryption"] = sealed(Json::object())["encryption"];
        await(state()._receiveRealtimeEdit(sealedEdit));
        QCOMPARE(timeline()[0].text, kPlaceholder);
        QVERIFY(timeline()[0].encryption.has_value());
    }

    void searchMergesLocalSealedAndServerResults()
    {
        // Trimmed, the query is a single letter, which gives an empty result; no answer is queued
        // for it.
        QCOMPARE(await(state().searchMessages(QStringLiteral("c1"), QStringLiteral(" п "))).size(), 0);
        // Signing in has already made requests, so the later check is relative to this count.
        const int before = server->requests().size();

        // Has readable text as well as an encryption record, like a sealed message already opened.
        // It matches "мир &" regardless of case.
        ChatMessage opened = message(QStringLiteral("m1"), QStringLiteral("u2"), 1);
        opened.text = QStringLiteral("Привет, Мир & всё");
        opened.encryption = MessageEncryption{1, QStringLiteral("aes-256-gcm"), 1, QStringLiteral("n"), QStringLiteral("c"), QStringLiteral("m")};
        state()._upsertMessage(opened);
        state()._upsertMessage(message(QStringLiteral("m2"), QStringLiteral("u2"), 2)); // clear text: left to the server

        // The query is trimmed and sent as percent-encoded UTF-8. The "&" must become %26, or it
        // would end the q parameter.
        server->enqueue("GET", "/api/v1/chats/c1/messages/search?q=%D0%BC%D0%B8%D1%80%20%26&limit=50",
                        ScriptedResponse::json(200, bytes(Json::array({messageJson("m3", "m3", "u2", 3, QStringLiteral("мир &")),
                                                                       sealed(messageJson("m1", "m1", "u2", 1))}))));
        const QList<ChatMessage> found = await(state().searchMessages(QStringLiteral("c1"), QStringLiteral("  мир &  ")));
        QCOMPARE(server->requests().size(), before + 1);
        // m1 is found both locally and by the server but appears once, and it precedes m3 by time
        // although the server lists m3 first.
        QCOMPARE(idsOf(found), (QStringList{"m1", "m3"}));
        QCOMPARE(found[0].text, kPlaceholder); // the server's record, opened, came last
    }

    void favouritesLiveInTheAppearanceMap()
    {
        // Stored before initialize() runs again, which is what reads it. The entries 5 and null
        // are not strings and must be skipped without losing "c1" and "c2".
        client.prefs->texts.insert(QStringLiteral("appearance"), QStringLiteral(R"({"favoriteChats":["c1",5,null,"c2"]})"));
        await(state().initialize());
        QCOMPARE(state().favoriteChatIds(), (QSet<QString>{"c1", "c2"}));
        state().setChatFavorite(QStringLiteral("c3"), true);
        state().setChatFavorite(QStringLiteral("c1"), false);
        QVERIFY(state().isFavoriteChat(QStringLiteral("c3")));
        QVERIFY(!state().isFavoriteChat(QStringLiteral("c1")));
        const auto stored = parseJson(client.prefs->texts.value(QStringLiteral("appearance")).toUtf8());
        // JSON arrays compare in order, so the stored list must be exactly c2, c3: "c1" is
        // removed, and 5 and null are not written back.
        QVERIFY(stored && (*stored)["favoriteChats"] == Json::parse(R"(["c2","c3"])"));
    }

    // A detached copy follows its original by splicing in the changed stretch: the records are
    // the very same, the list is its own, and the count of unconfirmed messages stays right.
    void spliceFollowsTheOriginal_data()
    {
        // A letter may occur once per row, because the test finds a kept message by the first
        // position of its letter in "before".
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // One letter a message; upper case: not confirmed by the server.
        QTest::newRow("append") << "abc" << "abcD";
        QTest::newRow("prepend a page") << "cde" << "abcde";
        QTest::newRow("replace in the middle") << "abcde" << "abXde";
        QTest::newRow("remove") << "abcde" << "abe";
        QTest::newRow("grow in the middle") << "aBc" << "aBxyzc";
        QTest::newRow("everything") << "ABC" << "xy";
        QTest::newRow("from nothing") << "" << "aB";
    }
    void spliceFollowsTheOriginal()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QHash<QChar, ChatMessage> records;
        const auto timelineOf = [&records](const QString &letters) {
            Timeline list;
            for (const QChar letter : letters) {
                if (!records.contains(letter)) {
                    ChatMessage m;
                    m.id = letter;
                    m.delivery = letter.isUpper() ? DeliveryState::Sending : DeliveryState::Sent;
                    records.insert(letter, m);
                }
                list.append(records.value(letter));
            }
            return list;
        };
        Timeline original = timelineOf(before);
        Timeline copy = original.detachedCopy();
        QCOMPARE(copy, original);
        QCOMPARE(copy.generation(), original.generation());
        // The next state shares the records that stay.
        Timeline next;
        for (const QChar letter : after) {
            // A kept letter is taken from the original by position so that its record is shared; a
            // copy made with append() would not prove sharing.
            const qsizetype at = before.indexOf(letter);
            if (at >= 0)
                next.appendFrom(original, at);
            else
                next.append(timelineOf(QString(letter)).first());
        }
        // Counts the records shared at the front, then those at the back. The tail is bounded by
        // what the head leaves, so the two stretches cannot overlap.
        qsizetype head = 0;
        while (head < copy.size() && head < next.size() && copy.sameRecord(head, next, head))
            ++head;
        qsizetype tail = 0;
        while (tail < copy.size() - head && tail < next.size() - head
               && copy.sameRecord(copy.size() - 1 - tail, next, next.size() - 1 - tail))
            ++tail;
        // Replaces the stretch between head and tail. For "aBc" to "aBxyzc", head is 2 and tail is
        // 1: nothing is removed at position 2 and three records are inserted from position 2 of
        // next.
        copy.spliceFrom(head, copy.size() - head - tail, next, head, next.size() - head - tail);
        QCOMPARE(copy, next);
        // Equality alone would also accept equal but separate records; this demands the shared
        // ones.
        for (qsizetype i = 0; i < next.size(); ++i)
            QVERIFY(copy.sameRecord(i, next, i));
        // The count must follow both removals and insertions: "ABC" to "xy" goes from 3 to 0, and
        // "" to "aB" from 0 to 1.
        QCOMPARE(copy.unconfirmedCount(), next.unconfirmedCount());
    }
};

// Provides an event loop without needing a screen. The moc include below is required because a
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestTimeline)
#include "test_timeline.moc"
