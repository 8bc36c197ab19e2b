// The open chat's screen state against a signed-in client and the scripted server: the first
// load with its read mark, older pages, the header's status line, messages arriving below the
// view, every message action with the request it makes, bot buttons and attachments with
// their link rules, the administrator's permanent ban, and bot answers.

#include "conversation/controller/conversation_controller.h"
#include "timeline_fixture.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace kestalunid;
using namespace kestalunid::testing;
using kestalunid::conversation::ConversationController;

namespace {

// The first page is scripted with its query. Answers to sends and to older pages go under the bare
// path below, as the cursor of an older page is not known beforehand.
const QByteArray kFirstPage = "/api/v1/chats/c1/messages?limit=50";
const QByteArray kMessages = "/api/v1/chats/c1/messages";
const QByteArray kChats = "/api/v1/chats?archived=false&limit=100";

// Works on a copy of the chat. Without lastSeen the field is left out altogether, which is the
// "never seen" case of the status line.
Json withPeer(Json chat, bool online, bool bot, std::optional<QString> lastSeen = std::nullopt)
{
    chat["peer"]["online"] = online;
    chat["peer"]["isBot"] = bot;
    if (lastSeen)
        chat["peer"]["lastSeenAt"] = toStd(*lastSeen);
    return chat;
}

// Hands the controller only id, type and title. Presence, the bot flag and the member count are
// not in the map, so what the tests see of them must come from the chats held by the app state.
QVariantMap mapOf(const Json &chat)
{
    return ChatModel::fromJson(chat).toJson().is_object() ? QVariantMap{
        {QStringLiteral("id"), QString::fromStdString(chat["id"].get<std::string>())},
        {QStringLiteral("type"), QString::fromStdString(chat["type"].get<std::string>())},
        {QStringLiteral("title"), QString::fromStdString(chat["title"].get<std::string>())}}
                                                         : QVariantMap{};
}

// Text that does not parse becomes a null value, so the checks can work on a Json without
// unwrapping an optional.
Json parsed(const QByteArray &body)
{
    const auto value = parseJson(body);
    return value ? *value : Json();
}

// Collects the links the program hands to the desktop.
class OpenedLinks : public QObject {
    Q_OBJECT
public:
    OpenedLinks()
    {
        // From here on QDesktopServices::openUrl calls the open slot for these two schemes instead
        // of starting a browser. Links of other schemes are not collected, so the tests recognise
        // their refusal by the notice.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    }
    ~OpenedLinks() override
    {
        // The handlers are process-wide; without this they would stay registered beyond the test
        // that made them.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
    QStringList urls;
public Q_SLOTS:
    // Found by its name through the meta-object, so it has to stay a slot and keep the name given
    // to setUrlHandler.
    void open(const QUrl &url) { urls.append(url.toString()); }
};

} // namespace

// Each test gets a new server, a signed-in client and a controller showing chat c1. The signed-in
// user is u1, so messages from u1 are the own ones and those from u2 are the other side's.
class TestConversationController : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptServer> server;
    SignedInClient client;
    std::unique_ptr<ConversationController> controller;

    // Valid only after signIn has made the state; signing in again replaces the object, so no
    // reference to it may be kept across that.
    AppState &state() { return *client.state; }

    // Builds a new app state against the scripted server and signs it in as u1. The two profiles
    // differ only in the isAdmin flag, which opens the permanent ban.
    void signIn(bool admin)
    {
        AppConfig config{server->apiBase()};
        client.state = std::make_unique<AppState>(config, PlatformServices{client.store, client.prefs});
        await(client.state->initialize());
        // Queued before the login starts, so that the profile request finds its answer waiting.
        server->enqueue("GET", "/api/v1/users/me",
                        ScriptedResponse::json(200, admin ? R"({"id":"u1","displayName":"Анна","isAdmin":true})"
                                                          : R"({"id":"u1","displayName":"Анна"})"));
        Json tokens = Json::object();
        tokens["accessToken"] = "A1";
        tokens["refreshToken"] = "R1";
        await(client.state->completeQrLogin(tokens));
    }

    // Replaces the state's chats with exactly these and waits for it. After init a standing
    // handler also answers this path; the queued answer has to win over it, or the tests that load
    // other chats would get the old list back.
    void loadChats(const QList<Json> &chats)
    {
        Json list = Json::array();
        for (const Json &chat : chats)
            list.push_back(chat);
        server->enqueue("GET", kChats, ScriptedResponse::json(200, bytes(list)));
        await(state().loadChats());
    }

    // Opens c1 with these messages (the first page) and waits for the first load to end.
    void open(const QList<Json> &messages, bool more = false)
    {
        // Both answers are queued before load, because the read mark follows the first page
        // without a further call from the test.
        server->enqueue("GET", kFirstPage, ScriptedResponse::json(200, bytes(pageJson(messages, more))));
        server->enqueue("POST", "/api/v1/chats/c1/read", ScriptedResponse::json(200, "{}"));
        controller->load();
        QTRY_VERIFY(!controller->loading());
    }

    // Gives the message a sender object whose id matches its senderId, so that the name belongs to
    // the right person. The message is taken by value, and the caller's one stays as it was.
    static Json from(Json message, const char *name)
    {
        message["sender"]["id"] = message["senderId"];
        message["sender"]["displayName"] = name;
        return message;
    }

    // Oldest first, at rising times. The own message m2 lies between two of u2's, so the tests
    // have both kinds at hand, and the newest, m3, is not the user's own.
    QList<Json> threeMessages()
    {
        return {from(messageJson("m1", "k1", "u2", 10, "привет"), "Пётр"), from(messageJson("m2", "k2", "u1", 11, "моё"), "Анна"),
                from(messageJson("m3", "k3", "u2", 12, "как дела?"), "Пётр")};
    }

private Q_SLOTS:
    // The order matters: the server must listen before the client gets its address, and the state
    // must be signed in with its chats loaded before the controller is attached to it.
    void init()
    {
        server = std::make_unique<ScriptServer>();
        QVERIFY(server->start());
        server->trustInThisProcess();
        client = SignedInClient();
        signIn(false);
        loadChats({chatJson("c1", "u2"), chatJson("c2"), chatJson("c3", "u3")});
        // Answers later reloads of the chat list with what the state holds at that moment, so a
        // reload in the background changes nothing under the test.
        server->on("GET", kChats, [this](const RecordedRequest &) {
            Json list = Json::array();
            for (const ChatModel &chat : state().chats())
                list.push_back(chat.toJson());
            return ScriptedResponse::json(200, bytes(list));
        });
        controller = std::make_unique<ConversationController>();
        // A short delay that still leaves time to see paging unarmed right after the load.
        controller->setPagingDelayMs(60);
        controller->setAppState(&state());
        controller->setChat(mapOf(chatJson("c1", "u2")));
    }

    void cleanup()
    {
        // Taken down in reverse: the controller points to the client's state, and the client talks
        // to the server.
        controller.reset();
        client = SignedInClient();
        server.reset();
    }

    // Before load is even called the screen counts as loading and empty. Afterwards it has
    // scrolled down once and sent one read mark for m3, the last message of the page.
    void firstLoadMarksTheNewestMessageRead()
    {
        QVERIFY(controller->loading());
        QVERIFY(controller->empty());
        QSignalSpy bottom(controller.get(), &ConversationController::scrollToBottomRequested);
        QSignalSpy armed(controller.get(), &ConversationController::pagingArmedChanged);
        open(threeMessages(), true);
        QCOMPARE(bottom.count(), 1);
        QVERIFY(!controller->pagingArmed()); // not at once
        // Paging is armed by a timer after the first load, so the spy waits for the signal; the
        // two seconds are only an upper limit.
        QVERIFY(armed.wait(2000));
        QVERIFY(controller->pagingArmed());
        const QList<RecordedRequest> reads = server->requestsTo("POST", "/api/v1/chats/c1/read");
        QCOMPARE(reads.size(), qsizetype(1));
        QVERIFY(parsed(reads.first().body).value("messageId", std::string()) == "m3");
        QVERIFY(controller->hasOlder());
        QVERIFY(!controller->empty());
        QCOMPARE(controller->title(), QStringLiteral("Чат c1"));
        QCOMPARE(controller->chatId(), QStringLiteral("c1"));
    }

    // Does not use open(), which scripts a successful page. A failed load must end the loading
    // state, show the server's own text once and send no read mark, as there is no message to name
    // in it.
    void failedFirstLoadStillEnds()
    {
        QSignalSpy notices(controller.get(), &ConversationController::notice);
        server->enqueue("GET", kFirstPage, ScriptedResponse::json(500, R"({"message":"Сервер устал."})"));
        controller->load();
        QTRY_VERIFY(!controller->loading());
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("Сервер устал."));
        QVERIFY(controller->empty());
        QCOMPARE(server->requestsTo("POST", "/api/v1/chats/c1/read").size(), qsizetype(0));
    }

    void olderPageLoadsOnceAtATime()
    {
        open(threeMessages(), true);
        // The 150 ms keep the request under way long enough for the second loadOlder to fall into
        // it. The page says that nothing older follows.
        server->enqueue("GET", kMessages,
                        ScriptedResponse::json(200, bytes(pageJson({messageJson("m0", "k0", "u2", 5, "раньше")}, false)))
                            .delayed(150));
        QSignalSpy older(controller.get(), &ConversationController::loadingOlderChanged);
        controller->loadOlder();
        QVERIFY(controller->loadingOlder());
        controller->loadOlder(); // a second one while the first runs asks nothing
        QTRY_VERIFY(!controller->loadingOlder());
        // One change to true and one to false; a second load would have added another pair.
        QCOMPARE(older.count(), 2);
        const auto pageLoads = std::count_if(server->requests().cbegin(), server->requests().cend(), [](const RecordedRequest &r) {
            return r.path.startsWith("/api/v1/chats/c1/messages");
        });
        // The first page and one older page. The read mark has a different path and is not
        // counted.
        QCOMPARE(qsizetype(pageLoads), qsizetype(2));
        // The older message goes in front of those already held.
        QCOMPARE(idsOf(state().messages().value("c1")), QStringList({"m0", "m1", "m2", "m3"}));
        QVERIFY(server->requests().last().path.contains("before="));
        QVERIFY(!controller->hasOlder());
        // The last page ended the history, so the call returns without starting a load.
        controller->loadOlder(); // nothing older
        QVERIFY(!controller->loadingOlder());
    }

    // The chat travels as JSON text, because a column needs a type known to Qt's meta-type system;
    // the test parses it back.
    void statusLine_data()
    {
        QTest::addColumn<QByteArray>("chat");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("accent");
        QTest::addColumn<bool>("canCall");
        // Three hours and one minute, 10860 seconds, lies well inside the range that counts as 3
        // full hours, so the time the test takes cannot tip the result.
        const QString threeHoursAgo = QDateTime::currentDateTimeUtc().addSecs(-3 * 3600 - 60).toString(Qt::ISODate);
        Json group = chatJson("c1");
        group["memberCount"] = 5;
        QTest::newRow("group") << bytes(group) << "5 участников" << false << true;
        // The peer is online too, so the row also shows that the bot label goes before "в сети". A
        // bot is the one kind here that cannot be called.
        QTest::newRow("bot") << bytes(withPeer(chatJson("c1", "u2"), true, true)) << "официальный бот" << true << false;
        QTest::newRow("online") << bytes(withPeer(chatJson("c1", "u2"), true, false)) << "в сети" << true << true;
        QTest::newRow("seen 3 hours ago") << bytes(withPeer(chatJson("c1", "u2"), false, false, threeHoursAgo))
                                          << "был(а) 3 ч назад" << false << true;
        QTest::newRow("never seen") << bytes(withPeer(chatJson("c1", "u2"), false, false)) << "не в сети" << false << true;
    }

    void statusLine()
    {
        QFETCH(QByteArray, chat);
        QFETCH(QString, line);
        QFETCH(bool, accent);
        QFETCH(bool, canCall);
        const Json record = parsed(chat);
        // The controller already shows c1; loading the record changes its header through the
        // state, with no new setChat.
        loadChats({record});
        QCOMPARE(controller->statusLine(), line);
        QCOMPARE(controller->statusAccent(), accent);
        QCOMPARE(controller->canCall(), canCall);
        QVERIFY(!controller->canBan()); // not an administrator

        // Somebody types: that wins; the own mark does not count.
        QSignalSpy header(controller.get(), &ConversationController::headerChanged);
        // The mark of u1 is the user's own, so typing() must remain false.
        state()._applyTyping(QStringLiteral("c1"), QStringLiteral("u1"), true);
        QCOMPARE(controller->typing(), false);
        state()._applyTyping(QStringLiteral("c1"), QStringLiteral("u2"), true);
        // Only a lower bound, since the test does not fix how many signals the two marks may
        // cause.
        QVERIFY(header.count() >= 1);
        QCOMPARE(controller->statusLine(), QStringLiteral("печатает…"));
        QVERIFY(controller->statusAccent());
        QVERIFY(controller->typing());
        state()._applyTyping(QStringLiteral("c1"), QStringLiteral("u2"), false);
        // Typing merely covers the line: once the mark is gone, the row's own text comes back.
        // This runs for each row, the group and the bot included.
        QCOMPARE(controller->statusLine(), line);
    }

    void newBelowCountsOthersMessagesWhileScrolledUp()
    {
        open(threeMessages());
        const auto arrive = [this](const char *id, const char *sender, const char *chat) {
            // Emits the state's signal directly, so only the controller's counting is tested and
            // the message list stays as it was.
            Q_EMIT state().incomingMessages(message(QString::fromLatin1(id), QString::fromLatin1(sender), 30, DeliveryState::Sent,
                                                    QString::fromLatin1(chat)));
        };
        arrive("a1", "u2", "c1"); // at the bottom: nothing counted
        QCOMPARE(controller->newBelowCount(), 0);
        controller->setAtBottom(false);
        arrive("a2", "u2", "c1");
        arrive("a3", "u2", "c1");
        arrive("a4", "u2", "c2"); // another chat
        arrive("a5", "u1", "c1"); // own
        // Of the four arrivals while scrolled up a2 and a3 count; a4 belongs to c2 and a5 is the
        // user's own.
        QCOMPARE(controller->newBelowCount(), 2);
        QSignalSpy changed(controller.get(), &ConversationController::newBelowCountChanged);
        controller->setAtBottom(true);
        QCOMPARE(controller->newBelowCount(), 0);
        // Returning to the bottom clears the count in a single step, from 2 to 0.
        QCOMPARE(changed.count(), 1);
    }

    // Follows a reply from choosing its target to the server's answer: what happens at once, such
    // as scrolling and clearing the target, is checked before the answer can have come.
    void replySendsWithTheTargetAndScrolls()
    {
        open(threeMessages());
        QSignalSpy bottom(controller.get(), &ConversationController::scrollToBottomRequested);
        controller->startReply(QStringLiteral("m1"));
        QCOMPARE(controller->replyTarget().value("messageId").toString(), QStringLiteral("m1"));
        QCOMPARE(controller->replyTarget().value("senderName").toString(), QStringLiteral("Пётр"));
        QCOMPARE(controller->replyTarget().value("displayText").toString(), QStringLiteral("привет"));

        // Blank text sends nothing, and the chosen reply target survives it, so the user does not
        // have to pick the message again.
        controller->sendText(QStringLiteral("   "));
        QCOMPARE(bottom.count(), 0);
        QCOMPARE(controller->replyTarget().isEmpty(), false);

        Json stored = messageJson("m4", "x", "u1", 40, "ответ");
        // The client makes up the clientId when it sends, so the answer can't be written
        // beforehand. The handler copies it from the request, letting the client match the stored
        // message with the one it already shows.
        server->on("POST", kMessages, [&stored](const RecordedRequest &request) {
            stored["clientId"] = parsed(request.body).value("clientId", std::string());
            stored["replyToId"] = "m1";
            return ScriptedResponse::json(201, bytes(stored));
        });
        controller->sendText(QStringLiteral("  ответ "));
        QCOMPARE(bottom.count(), 1);
        QVERIFY(controller->replyTarget().isEmpty());
        // The event loop has not run since the send, so the request must still be under way.
        QVERIFY(controller->sending());
        QTRY_VERIFY(!controller->sending());
        const QList<RecordedRequest> posts = server->requestsTo("POST", kMessages);
        QCOMPARE(posts.size(), qsizetype(1));
        const Json body = parsed(posts.first().body);
        // The spaces around the text were trimmed before sending.
        QVERIFY(body.value("text", std::string()) == "ответ");
        QVERIFY(body.value("replyToId", std::string()) == "m1");
        // m2 is the user's own as well, but the new message is later. The id is the one from the
        // server, not the clientId.
        QCOMPARE(controller->lastOwnTextMessageId(), QStringLiteral("m4"));
    }

    // Goes through the actions on one set of messages in turn, so each step builds on the state
    // left by the last; m1 is another's message and m2 the user's own.
    void messageActionsMakeTheirRequests()
    {
        open(threeMessages());
        QSignalSpy notices(controller.get(), &ConversationController::notice);

        // The answer is the message's whole list of reactions, and its one entry is what the state
        // should hold afterwards.
        server->enqueue("POST", "/api/v1/messages/m1/reactions",
                        ScriptedResponse::json(200, R"([{"emoji":"🔥","count":1}])"));
        controller->react(QStringLiteral("m1"), QStringLiteral("🔥"));
        QTRY_COMPARE(state().messages().value("c1").at(0).reactions.size(), qsizetype(1));
        QVERIFY(parsed(server->requestsTo("POST", "/api/v1/messages/m1/reactions").first().body).value("emoji", std::string()) == "🔥");

        server->enqueue("POST", "/api/v1/messages/m1/pin", ScriptedResponse::json(200, "{}"));
        controller->togglePin(QStringLiteral("m1"));
        // The second toggle depends on the pin having reached the state: pinned, it asks with
        // DELETE, otherwise with POST.
        QTRY_VERIFY(state().messages().value("c1").at(0).pinnedAt.has_value());
        server->enqueue("DELETE", "/api/v1/messages/m1/pin", ScriptedResponse::json(200, "{}"));
        controller->togglePin(QStringLiteral("m1"));
        QTRY_VERIFY(!state().messages().value("c1").at(0).pinnedAt.has_value());

        // Editing: others' messages and blank texts change nothing.
        controller->editMessage(QStringLiteral("m1"), QStringLiteral("чужое"));
        // Refused for its blank text, while the call before it is refused because m1 is not the
        // user's own.
        controller->editMessage(QStringLiteral("m2"), QStringLiteral("   "));
        QSignalSpy editing(controller.get(), &ConversationController::editRequested);
        controller->startEdit(QStringLiteral("m1"));
        QCOMPARE(editing.count(), 0);
        controller->startEdit(QStringLiteral("m2"));
        QCOMPARE(editing.count(), 1);
        // The signal's second argument is the present text, from which the edit starts.
        QCOMPARE(editing.first().at(1).toString(), QStringLiteral("моё"));
        QCOMPARE(controller->editingMessageId(), QStringLiteral("m2"));
        server->enqueue("PATCH", "/api/v1/messages/m2", ScriptedResponse::json(200, "{}"));
        controller->editMessage(QStringLiteral("m2"), QStringLiteral(" исправлено "));
        // Edit mode ends as soon as the text is handed over; the message itself changes only
        // later, so that is polled for.
        QVERIFY(controller->editingMessageId().isEmpty());
        QTRY_COMPARE(state().messages().value("c1").at(1).text, QStringLiteral("исправлено"));
        QCOMPARE(server->requestsTo("PATCH", "/api/v1/messages/m1").size(), qsizetype(0));
        // One PATCH in all: the blank edit made none.
        QCOMPARE(server->requestsTo("PATCH", "/api/v1/messages/m2").size(), qsizetype(1));

        // Deleting for everyone is only for one's own messages.
        server->enqueue("DELETE", "/api/v1/messages/m1", ScriptedResponse::json(200, "{}"));
        // Asked for everyone, but m1 belongs to u2, so the request goes out with scope=me. The
        // answer is queued without the query, while the check names it in full.
        controller->deleteMessage(QStringLiteral("m1"), true);
        QTRY_COMPARE(state().messages().value("c1").size(), qsizetype(2));
        QCOMPARE(server->requestsTo("DELETE", "/api/v1/messages/m1?scope=me").size(), qsizetype(1));
        server->enqueue("DELETE", "/api/v1/messages/m2", ScriptedResponse::json(200, "{}"));
        controller->deleteMessage(QStringLiteral("m2"), true);
        QTRY_COMPARE(state().messages().value("c1").size(), qsizetype(1));
        // The same call on the user's own message keeps the wide scope.
        QCOMPARE(server->requestsTo("DELETE", "/api/v1/messages/m2?scope=everyone").size(), qsizetype(1));

        // A failure is a notice with the server's text.
        server->enqueue("POST", "/api/v1/messages/m3/pin", ScriptedResponse::json(403, R"({"message":"Нельзя закрепить."})"));
        controller->togglePin(QStringLiteral("m3"));
        // A count of 1 also shows that the successful actions before it gave no notice.
        QTRY_COMPARE(notices.count(), 1);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("Нельзя закрепить."));

        // Unknown ids do nothing.
        const qsizetype before = server->requests().size();
        controller->react(QStringLiteral("nope"), QStringLiteral("🔥"));
        controller->togglePin(QStringLiteral("nope"));
        controller->deleteMessage(QStringLiteral("nope"), false);
        // m3 is known but carries no buttons, so the position leads nowhere.
        controller->pressBotButton(QStringLiteral("m3"), 4, 0);
        QCOMPARE(controller->messageMenu(QStringLiteral("nope")), QString());
        // A request made by mistake would need a moment to reach the server; without the wait the
        // count could pass too early.
        QTest::qWait(50);
        QCOMPARE(server->requests().size(), before);
    }

    // A message with text is copied as its text. The image has none, so its address goes to the
    // clipboard instead. The return value is the same string that was put there.
    void copyPutsTextOrUrl()
    {
        Json image = messageJson("m5", "k5", "u2", 20, "");
        image["type"] = "image";
        image["attachment"] = Json::parse(R"({"url":"https:\/\/cdn.test\/p.png","name":"p.png","mimeType":"image/png","size":10})");
        open({messageJson("m1", "k1", "u2", 10, "привет"), image});
        QCOMPARE(controller->copy(QStringLiteral("m1")), QStringLiteral("привет"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("привет"));
        QCOMPARE(controller->copy(QStringLiteral("m5")), QStringLiteral("https://cdn.test/p.png"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://cdn.test/p.png"));
    }

    void forwardKeepsTheTickOrder()
    {
        open(threeMessages());
        const QVariantList candidates = controller->forwardCandidates();
        // Three chats are loaded, and the open one, c1, is not offered. The others keep the order
        // of the list.
        QCOMPARE(candidates.size(), 2);
        QCOMPARE(candidates.at(0).toMap().value("chatId").toString(), QStringLiteral("c2"));
        QCOMPARE(candidates.at(1).toMap().value("chatId").toString(), QStringLiteral("c3"));
        server->enqueue("POST", "/api/v1/messages/m1/forward", ScriptedResponse::json(200, "{}"));
        // c1 is dropped as the open chat and the second c3 as a repeat, which leaves c3 and then
        // c2: the order of ticking, not that of the chat list.
        controller->forward(QStringLiteral("m1"), {QStringLiteral("c3"), QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")});
        QTRY_COMPARE(server->requestsTo("POST", "/api/v1/messages/m1/forward").size(), qsizetype(1));
        const Json targets = parsed(server->requestsTo("POST", "/api/v1/messages/m1/forward").first().body)["targets"];
        QCOMPARE(int(targets.size()), 2);
        QVERIFY(targets[0].value("chatId", std::string()) == "c3");
        QVERIFY(targets[1].value("chatId", std::string()) == "c2");

        // The only chat: nothing to forward to.
        loadChats({chatJson("c1", "u2")});
        QSignalSpy notices(controller.get(), &ConversationController::notice);
        controller->forward(QStringLiteral("m1"), {QStringLiteral("c2")});
        // The count is read at once, without polling, so the refusal has to come within the call
        // itself.
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("Нет другого чата для пересылки."));
    }

    void botButtonsFollowTheLinkRules()
    {
        Json bot = messageJson("b1", "kb", "bot1", 20, "выбери");
        // Buttons are addressed by row and column, both from 0: "Сайт" is 0, 0 and "Скрипт" 0, 1;
        // "Ещё" is 1, 0 and "Оба" 1, 1; "Файл" is 2, 0.
        bot["replyMarkup"]["inlineKeyboard"] = Json::parse(
            R"j([[{"text":"Сайт","url":"https:\/\/bot.test\/a"},{"text":"Скрипт","url":"javascript:alert(1)"}],)j"
            R"j([{"text":"Ещё","callbackData":"more"},{"text":"Оба","url":"http:\/\/bot.test\/b","callbackData":"both"}],)j"
            R"j([{"text":"Файл","url":"file:\/\/\/etc\/passwd"}]])j");
        open({bot});
        OpenedLinks links;
        QSignalSpy notices(controller.get(), &ConversationController::notice);

        controller->pressBotButton(QStringLiteral("b1"), 0, 0);
        QCOMPARE(links.urls, QStringList({"https://bot.test/a"}));
        QCOMPARE(notices.count(), 0);

        controller->pressBotButton(QStringLiteral("b1"), 0, 1);
        controller->pressBotButton(QStringLiteral("b1"), 2, 0);
        // One notice each for the javascript and the file address. The link count below confirms
        // that neither reached the desktop.
        QCOMPARE(notices.count(), 2);
        QCOMPARE(notices.at(0).first().toString(), QStringLiteral("Не удалось открыть ссылку."));
        QCOMPARE(notices.at(1).first().toString(), QStringLiteral("Не удалось открыть ссылку."));
        QCOMPARE(links.urls.size(), 1);

        // Both a link and callback data: the link opens, nothing is sent.
        controller->pressBotButton(QStringLiteral("b1"), 1, 1);
        QCOMPARE(links.urls.last(), QStringLiteral("http://bot.test/b"));

        server->enqueue("POST", "/api/v1/messages/b1/callback", ScriptedResponse::json(200, "{}"));
        // This button has only callback data, so it goes to the bot through the server.
        controller->pressBotButton(QStringLiteral("b1"), 1, 0);
        QTRY_COMPARE(notices.count(), 3);
        QCOMPARE(notices.at(2).first().toString(), QStringLiteral("Команда отправлена боту."));
        const QList<RecordedRequest> callbacks = server->requestsTo("POST", "/api/v1/messages/b1/callback");
        // The single request also settles the button with both: it had sent no callback.
        QCOMPARE(callbacks.size(), qsizetype(1));
        QVERIFY(parsed(callbacks.first().body).value("data", std::string()) == "more");

        server->enqueue("POST", "/api/v1/messages/b1/callback", ScriptedResponse::json(502, R"({"message":"нет"})"));
        controller->pressBotButton(QStringLiteral("b1"), 1, 0);
        QTRY_COMPARE(notices.count(), 4);
        // Here the text is the controller's own. The server's "нет" is not shown, unlike with the
        // other actions, whose notices repeat the server's message.
        QCOMPARE(notices.at(3).first().toString(), QStringLiteral("Бот временно недоступен."));
        QCOMPARE(server->requestsTo("POST", "/api/v1/messages/b1/callback").size(), qsizetype(2));
    }

    // Attachments are stricter than links: a bot button may open an http address, a file may not.
    void attachmentsOpenOnlyOverHttps()
    {
        const auto withAttachment = [](const char *id, const char *type, const char *attachment) {
            Json m = messageJson(id, QStringLiteral("k") + id, "u2", 20, "");
            m["type"] = type;
            m["attachment"] = Json::parse(attachment);
            return m;
        };
        // One usable file, one over http, one without an address, an image, and a message that has
        // no attachment at all.
        open({withAttachment("f1", "file", R"({"url":"https:\/\/cdn.test\/r.pdf","name":"r.pdf","mimeType":"application/pdf","size":5})"),
              withAttachment("f2", "file", R"({"url":"http:\/\/cdn.test\/r.pdf","name":"r.pdf","mimeType":"application/pdf","size":5})"),
              withAttachment("f3", "file", R"({"url":"","name":"r.pdf","mimeType":"application/pdf","size":5})"),
              withAttachment("i1", "image", R"({"url":"https:\/\/cdn.test\/p.png","name":"p.png","mimeType":"image/png","size":5})"),
              messageJson("t1", "kt", "u2", 21, "просто текст")});
        OpenedLinks links;
        QSignalSpy notices(controller.get(), &ConversationController::notice);
        QSignalSpy viewer(controller.get(), &ConversationController::openMediaViewer);

        controller->openAttachment(QStringLiteral("f1"));
        QCOMPARE(links.urls, QStringList({"https://cdn.test/r.pdf"}));
        controller->openAttachment(QStringLiteral("f2"));
        controller->openAttachment(QStringLiteral("f3"));
        controller->openAttachment(QStringLiteral("t1"));
        QCOMPARE(links.urls.size(), 1);
        // One notice each for f2, f3 and t1; the opened f1 gave none.
        QCOMPARE(notices.count(), 3);
        for (const QList<QVariant> &notice : notices)
            QCOMPARE(notice.first().toString(), QStringLiteral("Не удалось открыть вложение."));

        controller->openAttachment(QStringLiteral("i1"));
        // An image does not go to the desktop but is passed to the viewer, together with the id of
        // its chat.
        QCOMPARE(viewer.count(), 1);
        QCOMPARE(viewer.first().at(0).toMap().value("url").toString(), QStringLiteral("https://cdn.test/p.png"));
        QCOMPARE(viewer.first().at(1).toString(), QStringLiteral("c1"));

        controller->openLink(QStringLiteral("https://example.test/x"));
        controller->openLink(QStringLiteral("mailto:a@b.c"));
        QCOMPARE(links.urls.last(), QStringLiteral("https://example.test/x"));
        // mailto is neither http nor https, so it ends in a notice although it is a well-formed
        // link.
        QCOMPARE(notices.last().first().toString(), QStringLiteral("Не удалось открыть ссылку."));
    }

    // A message that failed to send stays in the chat and can be sent again from its own menu
    // call.
    void failedMessageMenuRetries()
    {
        open(threeMessages());
        server->enqueue("POST", kMessages, ScriptedResponse::json(500, R"({"message":"Сбой."})"));
        QSignalSpy notices(controller.get(), &ConversationController::notice);
        controller->sendText(QStringLiteral("не дошло"));
        QTRY_COMPARE(notices.count(), 1);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("Сбой."));
        // Copied out of the state, because the test needs its clientId after the entry has been
        // changed by the retry.
        const ChatMessage failed = state().messages().value("c1").last();
        QCOMPARE(failed.delivery, DeliveryState::Failed);
        // For a delivered message the call only answers that the menu should be shown.
        QCOMPARE(controller->messageMenu(QStringLiteral("m1")), QStringLiteral("menu"));

        Json stored = messageJson("m9", failed.clientId, "u1", 50, "не дошло");
        server->enqueue("POST", kMessages, ScriptedResponse::json(201, bytes(stored)));
        // For a failed one the same call sends it again and reports that. It is addressed by
        // clientId, as the server has not given it an id yet.
        QCOMPARE(controller->messageMenu(failed.clientId), QStringLiteral("retry"));
        QTRY_COMPARE(state().messages().value("c1").last().delivery, DeliveryState::Sent);
        // The retry turned the failed entry into m9.
        QCOMPARE(state().messages().value("c1").last().id, QStringLiteral("m9"));
        const QList<RecordedRequest> posts = server->requestsTo("POST", kMessages);
        QCOMPARE(posts.size(), qsizetype(2));
        // Both attempts carry the same clientId, which marks them as one message.
        QVERIFY(parsed(posts.last().body).value("clientId", std::string()) == failed.clientId.toStdString());
    }

    void permanentBanByAnAdministrator()
    {
        // init signed in an ordinary user, so client and controller are built anew. The controller
        // goes first, since it still points to the old state.
        controller.reset();
        client = SignedInClient();
        signIn(true);
        loadChats({chatJson("c1", "u2"), withPeer(chatJson("c4", "bot1"), true, true)});
        controller = std::make_unique<ConversationController>();
        controller->setAppState(&state());
        controller->setChat(mapOf(chatJson("c1", "u2")));
        QVERIFY(controller->canBan());
        QSignalSpy notices(controller.get(), &ConversationController::notice);

        controller->permanentBan(QStringLiteral("   "));
        // Time for a request sent by mistake to arrive before the requests are counted.
        QTest::qWait(30);
        QCOMPARE(server->requestsTo("POST", "/api/v1/admin/users/u2/suspension").size(), qsizetype(0));

        server->enqueue("POST", "/api/v1/admin/users/u2/suspension", ScriptedResponse::json(200, "{}"));
        controller->permanentBan(QStringLiteral("  спам \n"));
        QTRY_COMPARE(notices.count(), 1);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("Пользователь заблокирован навсегда."));
        const Json body = parsed(server->requestsTo("POST", "/api/v1/admin/users/u2/suspension").first().body);
        QVERIFY(body.value("permanent", false) == true);
        // The reason is trimmed at both ends, line break included; a reason of nothing but spaces
        // was refused above.
        QVERIFY(body.value("reason", std::string()) == "спам");

        server->enqueue("POST", "/api/v1/admin/users/u2/suspension", ScriptedResponse::json(403, R"({"message":"Нет прав."})"));
        controller->permanentBan(QStringLiteral("ещё раз"));
        QTRY_COMPARE(notices.count(), 2);
        // A refusal by the server shows its text and not the message of success.
        QCOMPARE(notices.last().first().toString(), QStringLiteral("Нет прав."));

        // Never for a bot peer, nor in a group.
        controller->setChat(mapOf(chatJson("c4", "bot1")));
        // The map passed to setChat does not say that the peer is a bot. That is known from the
        // chat loaded above.
        QVERIFY(!controller->canBan());
        controller->setChat(mapOf(chatJson("c2")));
        QVERIFY(!controller->canBan());
    }

    // The answers are put straight on the state's signal, so the test needs neither a loaded page
    // nor a request.
    void botAnswersOfThisChatOnly()
    {
        QSignalSpy notices(controller.get(), &ConversationController::notice);
        QSignalSpy alerts(controller.get(), &ConversationController::botAlert);
        Q_EMIT state().botAnswers(Json::parse(R"({"chatId":"c1","text":"Готово","showAlert":true})"));
        Q_EMIT state().botAnswers(Json::parse(R"({"chatId":"c1","text":"Тихо","showAlert":false})"));
        Q_EMIT state().botAnswers(Json::parse(R"({"chatId":"c2","text":"Чужое","showAlert":true})"));
        // No text, an empty text and a value that is not an object: these must be passed over
        // without a notice or an alert.
        Q_EMIT state().botAnswers(Json::parse(R"({"chatId":"c1","showAlert":true})"));
        Q_EMIT state().botAnswers(Json::parse(R"({"chatId":"c1","text":"","showAlert":false})"));
        Q_EMIT state().botAnswers(Json::parse(R"(["c1"])"));
        // Of six answers one is an alert and one a notice; showAlert decides which.
        QCOMPARE(alerts.count(), 1);
        QCOMPARE(alerts.first().first().toString(), QStringLiteral("Готово"));
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("Тихо"));
    }

    // The page is held back for 100 ms, so the controller is destroyed while its load is still
    // waiting for the answer.
    void controllerGoneHearsNothing()
    {
        server->enqueue("GET", kFirstPage, ScriptedResponse::json(200, bytes(pageJson(threeMessages(), false))).delayed(100));
        server->enqueue("POST", "/api/v1/chats/c1/read", ScriptedResponse::json(200, "{}"));
        controller->load();
        controller.reset();
        // The load belongs to the state and still completes, filling the chat with its three
        // messages.
        QTRY_COMPARE(state().messages().value("c1").size(), qsizetype(3));
        QTest::qWait(50); // the read mark and the end of the load run without their screen
    }
};

// Provides a main with an application object and its event loop, on which the polling, the timers
// and the clipboard depend.
QTEST_MAIN(TestConversationController)
#include "test_conversation_controller.moc"
