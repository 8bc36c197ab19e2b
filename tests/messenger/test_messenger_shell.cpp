// The messenger's screen state against a signed-in client and the scripted server: which chat
// is open and how it closes, the in-app notification of arriving messages, taps on system
// notifications, and resuming when the window returns.

#include "messenger/shell/messenger_shell.h"
#include "timeline_fixture.h"

#include <QSignalSpy>

using namespace kestalunid;
using namespace kestalunid::testing;
using kestalunid::messenger::MessengerShell;

namespace {

// The query is part of the string because it both scripts the answers and counts the requests: it
// has to match what the client asks for exactly, or neither the answer nor the count is found.
const QByteArray kActiveChats = "/api/v1/chats?archived=false&limit=100";

// Takes the chat by value, so the fixture's JSON can be passed as a temporary and comes back
// changed. Without an unread argument the count is set to 0.
Json titled(Json chat, const char *title, int unread = 0)
{
    chat["title"] = title;
    chat["unreadCount"] = unread;
    return chat;
}

// Builds a message from u2 with the sender's name and avatar filled in, since the notification
// shows both. Nothing is sent to the server: the tests hand the result to incomingMessages
// themselves.
ChatMessage arriving(const QString &id, const QString &chatId, const QString &text,
                     std::optional<QString> fileName = std::nullopt)
{
    ChatMessage m = message(id, QStringLiteral("u2"), 5, DeliveryState::Sent, chatId);
    m.text = text;
    m.sender.id = QStringLiteral("u2");
    m.sender.displayName = QStringLiteral("Пётр");
    m.sender.avatarUrl = QStringLiteral("https://example.test/p.png");
    // An empty but present name would still make an attachment, so a caller that wants none has to
    // pass nullopt.
    if (fileName) {
        MessageAttachment attachment;
        attachment.name = *fileName;
        attachment.url = QStringLiteral("https://example.test/f");
        m.attachment = attachment;
    }
    return m;
}

} // namespace

class TestMessengerShell : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptServer> server;
    // Members are destroyed in reverse order, so the shell goes first, then the client whose state
    // it uses, then the server the client talks to.
    SignedInClient client;
    std::unique_ptr<MessengerShell> shell;

    AppState &state() { return *client.state; }

    // Scripts the answer before asking and waits until the load has ended, so the new list is in
    // place on return. Each call adds one request to the kActiveChats count, which later tests
    // compare with exact numbers.
    void loadChats(const QList<Json> &chats)
    {
        Json list = Json::array();
        for (const Json &chat : chats)
            list.push_back(chat);
        server->enqueue("GET", kActiveChats, ScriptedResponse::json(200, bytes(list)));
        await(state().loadChats());
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row. The chats are loaded before
    // the shell exists, so the shell has to take its first state from a list that is already
    // there.
    void init()
    {
        server = std::make_unique<ScriptServer>();
        QVERIFY(server->start());
        server->trustInThisProcess();
        client = SignedInClient();
        client.start(*server);
        loadChats({titled(chatJson("c1", "u2"), "Пётр", 2), titled(chatJson("c2"), "Команда", 1), chatJson("c3")});
        shell = std::make_unique<MessengerShell>();
        shell->setAppState(&state());
    }

    // Drops the shell before the next init() replaces the client whose state it was given. A test
    // that has already reset it loses nothing, as resetting an empty pointer does nothing.
    void cleanup()
    {
        shell.reset();
    }

    void selectedChatFollowsTheActiveList()
    {
        // Chats are counted, not messages: c1 with 2 unread and c2 with 1 give 2, not 3.
        QCOMPARE(shell->unreadChatCount(), 2);
        shell->select(QStringLiteral("c2"));
        QCOMPARE(shell->selectedChatId(), QStringLiteral("c2"));
        QCOMPARE(shell->selectedChat().value(QStringLiteral("title")).toString(), QStringLiteral("Команда"));

        // An id that names no chat of the list is kept, and opens once the chat comes.
        shell->select(QStringLiteral("c7"));
        QVERIFY(shell->selectedChat().isEmpty());
        // The spy is attached after select(), so the one signal it counts comes from the list that
        // brings c7.
        QSignalSpy opened(shell.get(), &MessengerShell::selectedChatChanged);
        loadChats({chatJson("c1", "u2"), titled(chatJson("c7"), "Новая")});
        QCOMPARE(opened.count(), 1);
        QCOMPARE(shell->selectedChat().value(QStringLiteral("title")).toString(), QStringLiteral("Новая"));
        QCOMPARE(shell->unreadChatCount(), 0);
    }

    void closingTakesItsTimeOnlyWithMotion()
    {
        shell->setProperty("closingMs", 150);
        shell->select(QStringLiteral("c1"));
        // The id stays c1 while closing is true and is cleared once the 150 ms are over, hence the
        // wait below.
        shell->closeSelectedChat();
        QVERIFY(shell->closing());
        QCOMPARE(shell->selectedChatId(), QStringLiteral("c1"));
        shell->closeSelectedChat(); // a second close while closing changes nothing
        QTRY_VERIFY_WITH_TIMEOUT(shell->selectedChatId().isEmpty(), 2000);
        QVERIFY(!shell->closing());

        // Choosing a chat while the closing runs keeps it open.
        shell->select(QStringLiteral("c1"));
        shell->closeSelectedChat();
        shell->select(QStringLiteral("c2"));
        QVERIFY(!shell->closing());
        // Twice the closing time: a timer left over from the interrupted close would have fired by
        // now and cleared c2.
        QTest::qWait(300);
        QCOMPARE(shell->selectedChatId(), QStringLiteral("c2"));

        // Without motion the close is finished when the call returns, so the checks below need no
        // waiting.
        shell->setMotionAllowed(false);
        shell->closeSelectedChat();
        QVERIFY(shell->selectedChatId().isEmpty());
        QVERIFY(!shell->closing());
    }

    // The title is the chat's own if the list knows it, otherwise the sender's name. The body
    // falls back from the text to the file name, then to a fixed phrase.
    void arrivingMessagesNotifyOrMarkRead_data()
    {
        QTest::addColumn<QString>("chatId");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::newRow("text in a known chat") << "c2" << "привет" << "" << "Команда" << "привет";
        QTest::newRow("chat not in the list") << "c9" << "привет" << "" << "Пётр" << "привет";
        QTest::newRow("attachment only") << "c2" << "" << "отчёт.pdf" << "Команда" << "отчёт.pdf";
        QTest::newRow("neither text nor attachment") << "c2" << "" << "" << "Команда" << "Новое сообщение";
    }

    void arrivingMessagesNotifyOrMarkRead()
    {
        QFETCH(QString, chatId);
        QFETCH(QString, text);
        QFETCH(QString, fileName);
        QFETCH(QString, title);
        QFETCH(QString, body);
        // No row uses c1, so each message is for a chat other than the open one.
        shell->select(QStringLiteral("c1"));
        Q_EMIT state().incomingMessages(
            arriving(QStringLiteral("m1"), chatId, text, fileName.isEmpty() ? std::nullopt : std::optional(fileName)));
        const QVariantMap shown = shell->notification();
        QCOMPARE(shown.value(QStringLiteral("title")).toString(), title);
        QCOMPARE(shown.value(QStringLiteral("body")).toString(), body);
        QCOMPARE(shown.value(QStringLiteral("timeLabel")).toString(), QStringLiteral("сейчас"));
        QCOMPARE(shown.value(QStringLiteral("avatarName")).toString(), QStringLiteral("Пётр"));
        QCOMPARE(shown.value(QStringLiteral("avatarUrl")).toString(), QStringLiteral("https://example.test/p.png"));
        QCOMPARE(server->requestsTo("POST", "/api/v1/chats/" + chatId.toUtf8() + "/read").size(), qsizetype(0));
    }

    void messageForTheOpenChatMarksItRead()
    {
        // Scripted before the signal, because the arriving message itself triggers the read
        // request.
        server->enqueue("POST", "/api/v1/chats/c1/read", ScriptedResponse::json(200, "{}"));
        shell->select(QStringLiteral("c1"));
        Q_EMIT state().incomingMessages(arriving(QStringLiteral("m1"), QStringLiteral("c1"), QStringLiteral("привет")));
        QVERIFY(shell->notification().isEmpty());
        QTRY_COMPARE(server->requestsTo("POST", "/api/v1/chats/c1/read").size(), qsizetype(1));
        const RecordedRequest &read = server->requests().last();
        // The request names the message that arrived, m1, as the one read.
        QVERIFY(parseJson(read.body)->value("messageId", std::string()) == "m1");
        // init() gave c1 2 unread, so 0 shows that the reading also reached the local list.
        QTRY_COMPARE(state().chats().first().unreadCount, 0);
    }

    void switchedOffNotificationsShowNothing()
    {
        state().setAppearance(QStringLiteral("inAppNotifications"), false);
        Q_EMIT state().incomingMessages(arriving(QStringLiteral("m1"), QStringLiteral("c2"), QStringLiteral("привет")));
        QVERIFY(shell->notification().isEmpty());
    }

    // A newer message replaces the shown one and has the whole time of its own.
    void newerMessageReplacesAndRestartsTheTime()
    {
        shell->setProperty("notificationMs", 400);
        Q_EMIT state().incomingMessages(arriving(QStringLiteral("m1"), QStringLiteral("c2"), QStringLiteral("раз")));
        QTest::qWait(250);
        Q_EMIT state().incomingMessages(arriving(QStringLiteral("m2"), QStringLiteral("c3"), QStringLiteral("два")));
        // With 400 ms each, the first message would end at about 400 and the second at about 650.
        // This check falls near 500, so it fails if the first one's timer is still running.
        QTest::qWait(250);
        QCOMPARE(shell->notification().value(QStringLiteral("messageId")).toString(), QStringLiteral("m2"));
        QTRY_VERIFY_WITH_TIMEOUT(shell->notification().isEmpty(), 2000);
    }

    void tapOpensTheChatSwipeOnlyDismisses()
    {
        // Starts away from section 0, so that dismissing can be seen to leave the section alone
        // and opening to switch it to the chats.
        shell->setSectionIndex(3);
        Q_EMIT state().incomingMessages(arriving(QStringLiteral("m1"), QStringLiteral("c2"), QStringLiteral("раз")));
        shell->dismissNotification();
        QVERIFY(shell->notification().isEmpty());
        QCOMPARE(shell->sectionIndex(), 3);
        QVERIFY(shell->selectedChatId().isEmpty());

        Q_EMIT state().incomingMessages(arriving(QStringLiteral("m2"), QStringLiteral("c2"), QStringLiteral("два")));
        shell->openNotification();
        QVERIFY(shell->notification().isEmpty());
        QCOMPARE(shell->sectionIndex(), 0);
        QCOMPARE(shell->selectedChatId(), QStringLiteral("c2"));
    }

    void pushTapOpensKnownChatsAndReloadsOnceForUnknownOnes()
    {
        shell->setSectionIndex(2);
        // A notification for c3 is showing when the tap for c2 comes, so the check below proves
        // that a push tap clears another chat's notification too.
        Q_EMIT state().incomingMessages(arriving(QStringLiteral("m1"), QStringLiteral("c3"), QStringLiteral("раз")));
        QMap<QString, QString> known{{QStringLiteral("chatId"), QStringLiteral("c2")}};
        // Goes through the push object's signal and so covers the connection as well; the later
        // cases call the handler directly.
        Q_EMIT state().push().opened(known);
        QCOMPARE(shell->sectionIndex(), 0);
        QCOMPARE(shell->selectedChatId(), QStringLiteral("c2"));
        QVERIFY(shell->notification().isEmpty());
        QCOMPARE(server->requestsTo("GET", kActiveChats).size(), qsizetype(1)); // only the load of init()

        // Unknown: one reload; the chat came with it, so it opens.
        Json list = Json::array({chatJson("c1", "u2"), titled(chatJson("c8"), "Пришедший")});
        server->enqueue("GET", kActiveChats, ScriptedResponse::json(200, bytes(list)));
        shell->handlePushOpen({{QStringLiteral("chatId"), QStringLiteral("c8")}});
        QTRY_COMPARE(shell->selectedChatId(), QStringLiteral("c8"));
        QCOMPARE(server->requestsTo("GET", kActiveChats).size(), qsizetype(2));

        // Still unknown after the reload: nothing changes. Without an id nothing is asked.
        server->enqueue("GET", kActiveChats, ScriptedResponse::json(200, bytes(list)));
        shell->handlePushOpen({{QStringLiteral("chatId"), QStringLiteral("c404")}});
        QTRY_COMPARE(server->requestsTo("GET", kActiveChats).size(), qsizetype(3));
        // The count reaches 3 when the request arrives, which may be before its answer is handled.
        // The pause lets the answer take effect before the selection is checked.
        QTest::qWait(50);
        QCOMPARE(shell->selectedChatId(), QStringLiteral("c8"));
        // An empty id and a missing one are treated alike; the wait gives a mistaken request time
        // to show up.
        shell->handlePushOpen({{QStringLiteral("chatId"), QString()}});
        shell->handlePushOpen({});
        QTest::qWait(50);
        QCOMPARE(server->requestsTo("GET", kActiveChats).size(), qsizetype(3));
    }

    void pushReloadAfterTheShellWentChangesNothing()
    {
        server->enqueue("GET", kActiveChats,
                        ScriptedResponse::json(200, bytes(Json::array({titled(chatJson("c8"), "Пришедший")}))));
        shell->handlePushOpen({{QStringLiteral("chatId"), QStringLiteral("c8")}});
        shell.reset(); // the reload ends after the shell is gone
        // The list going from 3 chats to 1 proves that the reload did finish, with its
        // continuation running after the shell was destroyed.
        QTRY_COMPARE(state().chats().size(), 1);
    }

    void windowReturningAfterAWhileResumes()
    {
        // Being away counts as a return from 100 ms on: the immediate switch back stays below it,
        // the 150 ms pause later exceeds it and causes one more load.
        shell->setProperty("resumeAfterMs", 100);
        const qsizetype before = server->requestsTo("GET", kActiveChats).size();
        shell->setWindowActive(true); // the first activation is the start, not a return
        shell->setWindowActive(false);
        shell->setWindowActive(true); // back at once: the channel was never gone
        QTest::qWait(50);
        QCOMPARE(server->requestsTo("GET", kActiveChats).size(), before);

        server->enqueue("GET", kActiveChats, ScriptedResponse::json(200, bytes(Json::array({chatJson("c1", "u2")}))));
        shell->setWindowActive(false);
        QTest::qWait(150);
        shell->setWindowActive(true);
        QTRY_COMPARE(server->requestsTo("GET", kActiveChats).size(), before + 1);
    }
};

// No window is needed here; the core application still supplies the event loop for the timers and
// the network.
QTEST_GUILESS_MAIN(TestMessengerShell)
#include "test_messenger_shell.moc"
