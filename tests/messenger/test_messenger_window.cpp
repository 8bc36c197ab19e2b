// The messenger in the program's real window (offscreen) against the local server, driven as
// a person drives it: another user's messages notify and open their chat, the open chat is
// marked read, the list is searched, filtered, pinned, starred, archived and brought back, the
// choices survive a restart, a newer version is offered, and the keyboard alone reaches and
// opens chats; while the window is hidden a message reaches the desktop's notification
// service, and a click on it brings the window back with the chat open.

#include "devserver/devserver_harness.h"
#include "notify/fake_notification_service.h"
#include "support/program_window.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kestalunid::testing;

namespace {

kestalunid::devserver::ServerOptions withHooks()
{
    kestalunid::devserver::ServerOptions options;
    options.testHooks = true;
    return options;
}

int requestsTo(DevServerHarness &server, const QByteArray &method, const std::string &path)
{
    const Reply record = server.hook("GET", QStringLiteral("requests"));
    int found = 0;
    for (const auto &request : record.body)
        if (request.value("path", std::string()) == path && request.value("method", std::string()) == method.toStdString())
            ++found;
    return found;
}

// Sends a text as that user; the message's id.
QString sendText(DevServerHarness &server, const SignedIn &who, const QString &chatId, const QString &body)
{
    static int counter = 0;
    const std::string clientId = QStringLiteral("t-%1").arg(++counter).toStdString();
    const Reply sent = server.call("POST", QStringLiteral("/chats/%1/messages").arg(chatId),
                                   object({{"clientId", clientId}, {"text", body.toStdString()}}), who.accessToken);
    return text(sent.body, "id");
}

QString directChat(DevServerHarness &server, const SignedIn &who, const QString &otherId)
{
    const Reply made = server.call("POST", QStringLiteral("/chats/direct"), object({{"userId", otherId.toStdString()}}),
                                   who.accessToken);
    return text(made.body, "id");
}

// Signs in through the sign-in page with the code the server mailed.
bool signInThroughTheWindow(ProgramWindow &program, DevServerHarness &server, const QString &email)
{
    if (!QTest::qWaitFor([&] { return program.item(QStringLiteral("AuthPage")) != nullptr; }, 30000))
        return false;
    program.type(inputOf(program.item(QStringLiteral("emailField"))), email);
    program.click(program.item(QStringLiteral("submitButton")));
    if (!QTest::qWaitFor([&] { return program.item(QStringLiteral("codeInput")) != nullptr; }, 20000))
        return false;
    program.type(program.item(QStringLiteral("codeInput")), server.codeFor(email));
    program.key(Qt::Key_Return);
    return QTest::qWaitFor([&] { return program.item(QStringLiteral("LiveMessenger")) != nullptr; }, 20000)
        && QTest::qWaitFor([&] { return program.messengerSettled(); }, 30000)
        && QTest::qWaitFor([&] { return program.evaluate(QStringLiteral("Program.appState.realtimeReady")).toBool(); }, 20000);
}

// The chat ids of the list's rows, top to bottom, as they are drawn.
QStringList shownChats(ProgramWindow &program)
{
    QStringList ids;
    QQuickItem *list = program.item(QStringLiteral("chatList"));
    if (!list)
        return ids;
    const int count = list->property("count").toInt();
    QObject *model = qvariant_cast<QObject *>(list->property("model"));
    for (int row = 0; row < count; ++row) {
        QString id;
        QMetaObject::invokeMethod(model, "chatIdAt", Q_RETURN_ARG(QString, id), Q_ARG(int, row));
        ids << id;
    }
    return ids;
}

QQuickItem *row(ProgramWindow &program, const QString &chatId)
{
    return program.item(QStringLiteral("chat_") + chatId);
}

void rightClick(ProgramWindow &program, QQuickItem *item)
{
    // a row that is still entering the list is clicked once it has come to rest
    (void)QTest::qWaitFor([item] { return item->opacity() == 1.0 && item->parentItem()
                                    && !item->parentItem()->parentItem()->property("moving").toBool(); }, 2000);
    QTest::qWait(450);
    const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(program.view.get(), Qt::RightButton, Qt::NoModifier, at);
}

struct Fixture {
    DevServerHarness server{withHooks()};
    QTemporaryDir profile;
    SignedIn anna, boris, clara;
    QString withBoris, withClara;

    bool start()
    {
        if (!server.start())
            return false;
        anna = server.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("anna"));
        boris = server.signIn(QStringLiteral("boris@example.ru"), QStringLiteral("boris"));
        clara = server.signIn(QStringLiteral("clara@example.ru"), QStringLiteral("clara"));
        withBoris = directChat(server, boris, anna.userId);
        withClara = directChat(server, clara, anna.userId);
        return !withBoris.isEmpty() && !withClara.isEmpty();
    }
};

} // namespace

class TestMessengerWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void arrivingMessagesNotifyOpenAndMarkRead()
    {
        Fixture f;
        QVERIFY(f.start());
        sendText(f.server, f.clara, f.withClara, QStringLiteral("давно не виделись"));
        ProgramWindow program(f.server.apiBase(), f.profile.path());
        QVERIFY(signInThroughTheWindow(program, f.server, QStringLiteral("anna@example.ru")));
        QTRY_COMPARE(shownChats(program).size(), 2);
        QVERIFY(program.item(QStringLiteral("DesktopWelcome")) || program.item(QStringLiteral("rightPane")));
        // one chat has an unread message: the window title says so
        QTRY_COMPARE(program.view->title(), QStringLiteral("(1) Kestalunid"));
        QCOMPARE(row(program, f.withClara)->property("unreadLabel").toString(), QStringLiteral("1"));
        QCOMPARE(row(program, f.withClara)->property("preview").toString(), QStringLiteral("давно не виделись"));

        // A message from Boris while no chat is open: the notification, then a click opens it.
        sendText(f.server, f.boris, f.withBoris, QStringLiteral("привет, Анна"));
        QTRY_VERIFY_WITH_TIMEOUT(program.item(QStringLiteral("messageNotification")), 10000);
        QQuickItem *banner = program.item(QStringLiteral("messageNotification"));
        QCOMPARE(banner->property("title").toString(), QStringLiteral("boris"));
        QCOMPARE(banner->property("body").toString(), QStringLiteral("привет, Анна"));
        // the chat moved to the top of the list
        QTRY_COMPARE(shownChats(program).value(0), f.withBoris);
        program.click(banner);
        QTRY_VERIFY(program.item(QStringLiteral("LiveConversation")));
        // the chat opens beside the list, not as a page above the home
        QCOMPARE(program.evaluate(QStringLiteral("Kilm.navigator.currentPage.objectName")).toString(), QStringLiteral("homeLoader"));
        QTRY_VERIFY(!program.item(QStringLiteral("messageNotification")));
        QVERIFY(row(program, f.withBoris)->property("selected").toBool());

        // A message for the open chat marks it read and shows nothing.
        const std::string readPath = "/api/v1/chats/" + f.withBoris.toStdString() + "/read";
        const int readsBefore = requestsTo(f.server, "POST", readPath);
        sendText(f.server, f.boris, f.withBoris, QStringLiteral("как дела?"));
        QTRY_VERIFY_WITH_TIMEOUT(requestsTo(f.server, "POST", readPath) > readsBefore, 10000);
        QVERIFY(!program.item(QStringLiteral("messageNotification")));

        // A message for another chat notifies for about four seconds, then goes by itself.
        sendText(f.server, f.clara, f.withClara, QStringLiteral("ты тут?"));
        QTRY_VERIFY_WITH_TIMEOUT(program.item(QStringLiteral("messageNotification")), 10000);
        QTest::qWait(3000);
        QVERIFY(program.item(QStringLiteral("messageNotification")));
        QTRY_VERIFY_WITH_TIMEOUT(!program.item(QStringLiteral("messageNotification")), 3000);
    }

    void hiddenWindowNotifiesThroughTheDesktop()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("desktop-notifications"));
        if (!bus.isConnected())
            QSKIP("no session bus");
        FakeNotificationService service(bus);
        QVERIFY(service.registerOnBus());
        Fixture f;
        QVERIFY(f.start());
        ProgramWindow program(f.server.apiBase(), f.profile.path());
        QVERIFY(signInThroughTheWindow(program, f.server, QStringLiteral("anna@example.ru")));
        QTRY_COMPARE(shownChats(program).size(), 2);

        program.view->hide();
        sendText(f.server, f.boris, f.withBoris, QStringLiteral("ты где?"));
        QTRY_COMPARE_WITH_TIMEOUT(service.calls.size(), 1, 10000);
        QCOMPARE(service.calls.first().summary, QStringLiteral("boris"));
        QCOMPARE(service.calls.first().body, QStringLiteral("ты где?"));
        sendText(f.server, f.boris, f.withBoris, QStringLiteral("ответь"));
        QTRY_COMPARE_WITH_TIMEOUT(service.calls.size(), 2, 10000);
        QCOMPARE(service.calls.last().replacesId, service.calls.first().answeredId);

        service.click(service.calls.last().answeredId);
        QTRY_VERIFY(program.view->isVisible());
        QTRY_VERIFY(program.item(QStringLiteral("LiveConversation")));
        QVERIFY(row(program, f.withBoris)->property("selected").toBool());
        bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop-notifications"));
    }

    void listChoicesWorkAndSurviveARestart()
    {
        Fixture f;
        QVERIFY(f.start());
        sendText(f.server, f.clara, f.withClara, QStringLiteral("непрочитанное"));
        {
            ProgramWindow program(f.server.apiBase(), f.profile.path());
            QVERIFY(signInThroughTheWindow(program, f.server, QStringLiteral("anna@example.ru")));
            QTRY_COMPARE(shownChats(program).size(), 2);

            // search by title
            program.type(program.item(QStringLiteral("chatSearch")), QStringLiteral("CLA"));
            QTRY_COMPARE(shownChats(program), QStringList{f.withClara});
            program.type(program.item(QStringLiteral("chatSearch")), QString());
            program.key(Qt::Key_A, Qt::ControlModifier);
            program.key(Qt::Key_Delete);
            QTRY_COMPARE(shownChats(program).size(), 2);

            // the unread filter, then all again
            program.click(program.item(QStringLiteral("filter_unread")));
            QTRY_COMPARE(shownChats(program), QStringList{f.withClara});

            // pin and star Boris's chat through its menu (filter back to all first)
            program.click(program.item(QStringLiteral("filter_all")));
            QTRY_COMPARE(shownChats(program).size(), 2);
            rightClick(program, row(program, f.withBoris));
            QTRY_VERIFY(program.item(QStringLiteral("menu_pin")));
            program.click(program.item(QStringLiteral("menu_pin")));
            QTRY_VERIFY_WITH_TIMEOUT(row(program, f.withBoris)->property("pinned").toBool(), 10000);
            QTRY_COMPARE(shownChats(program).value(0), f.withBoris);
            QTRY_VERIFY(!program.item(QStringLiteral("chatMenu")));
            rightClick(program, row(program, f.withBoris));
            QTRY_VERIFY(program.item(QStringLiteral("menu_favorite")));
            program.click(program.item(QStringLiteral("menu_favorite")));
            QTRY_VERIFY(row(program, f.withBoris)->property("favorite").toBool());
            QTRY_VERIFY(!program.item(QStringLiteral("chatMenu")));

            // archive Clara's chat: it leaves the list; "архив" shows the hidden archive
            rightClick(program, row(program, f.withClara));
            QTRY_VERIFY(program.item(QStringLiteral("menu_archive")));
            program.click(program.item(QStringLiteral("menu_archive")));
            QTRY_COMPARE_WITH_TIMEOUT(shownChats(program), QStringList{f.withBoris}, 10000);
            QTRY_VERIFY(!program.item(QStringLiteral("chatMenu")));
            QVERIFY(!program.item(QStringLiteral("hiddenArchiveRow")));
            program.type(program.item(QStringLiteral("chatSearch")), QStringLiteral("архив"));
            QTRY_VERIFY(program.item(QStringLiteral("hiddenArchiveRow")));
            program.click(program.item(QStringLiteral("hiddenArchiveRow")));
            QTRY_VERIFY_WITH_TIMEOUT(program.item(QStringLiteral("archived_") + f.withClara), 10000);
            program.key(Qt::Key_Escape);
            QTRY_VERIFY(!program.item(QStringLiteral("archivedChatsSheet")));

            // the favourites filter stays chosen
            program.click(program.item(QStringLiteral("chatSearch")));
            program.key(Qt::Key_A, Qt::ControlModifier);
            program.key(Qt::Key_Delete);
            program.click(program.item(QStringLiteral("filter_favorites")));
            QTRY_COMPARE(shownChats(program), QStringList{f.withBoris});
            QTRY_VERIFY(program.messengerSettled());
        }
        {
            ProgramWindow again(f.server.apiBase(), f.profile.path());
            QTRY_VERIFY_WITH_TIMEOUT(again.item(QStringLiteral("LiveMessenger")), 30000);
            QTRY_VERIFY_WITH_TIMEOUT(again.messengerSettled(), 30000);
            QTRY_COMPARE(shownChats(again), QStringList{f.withBoris});
            QVERIFY(again.item(QStringLiteral("filter_favorites"))->property("checked").toBool());
            QVERIFY(row(again, f.withBoris)->property("pinned").toBool());
            QVERIFY(row(again, f.withBoris)->property("favorite").toBool());

            // bring Clara's chat back from the archive
            again.click(again.item(QStringLiteral("filter_all")));
            again.type(again.item(QStringLiteral("chatSearch")), QStringLiteral("архив"));
            QTRY_VERIFY_WITH_TIMEOUT(again.item(QStringLiteral("hiddenArchiveRow")), 10000);
            again.click(again.item(QStringLiteral("hiddenArchiveRow")));
            QTRY_VERIFY_WITH_TIMEOUT(again.item(QStringLiteral("unarchive_") + f.withClara), 10000);
            again.click(again.item(QStringLiteral("unarchive_") + f.withClara));
            QTRY_VERIFY_WITH_TIMEOUT(again.item(QStringLiteral("archiveEmpty")), 10000);
            again.key(Qt::Key_Escape);
            QTRY_VERIFY(!again.item(QStringLiteral("archivedChatsSheet")));
            again.click(again.item(QStringLiteral("chatSearch")));
            again.key(Qt::Key_A, Qt::ControlModifier);
            again.key(Qt::Key_Delete);
            QTRY_COMPARE_WITH_TIMEOUT(shownChats(again).size(), 2, 10000);
            QTRY_VERIFY(again.messengerSettled());
        }
    }

    // A newer version on the server's manifest: the dialog comes about 2 s after the home; a
    // required one has no "Позже" and Escape does not close it, an optional one closes.
    void newerVersionIsOffered_data()
    {
        QTest::addColumn<bool>("required");
        QTest::newRow("optional") << false;
        QTest::newRow("required") << true;
    }

    void newerVersionIsOffered()
    {
        QFETCH(bool, required);
        Fixture f;
        QVERIFY(f.start());
        Json downloads = Json::object();
        downloads["linux"] = "https://kestalunid.example/download/linux";
        downloads["windows"] = "https://kestalunid.example/download/windows";
        const Json manifest = object({{"buildNumber", 100000}, {"version", "9.9.0"}, {"notes", "Новые реакции."},
                                      {"required", required}, {"downloads", downloads}});
        QCOMPARE(f.server.hook("POST", QStringLiteral("update-manifest"), object({{"status", 200}, {"manifest", manifest}})).status,
                 200);
        ProgramWindow program(f.server.apiBase(), f.profile.path());
        QVERIFY(signInThroughTheWindow(program, f.server, QStringLiteral("anna@example.ru")));
        QTRY_VERIFY_WITH_TIMEOUT(program.item(QStringLiteral("kilmDialogLayer")), 15000);
        QQuickItem *dialog = program.item(QStringLiteral("kilmDialogLayer"));
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("Доступна версия 9.9.0"));
        QCOMPARE(dialog->property("message").toString(), QStringLiteral("Новые реакции."));
        QVERIFY(program.itemByAccessibleName(QStringLiteral("Обновить"), dialog));
        QCOMPARE(program.itemByAccessibleName(QStringLiteral("Позже"), dialog) != nullptr, !required);
        program.key(Qt::Key_Escape);
        if (required) {
            QTest::qWait(500);
            QVERIFY(program.item(QStringLiteral("kilmDialogLayer")));
        } else {
            QTRY_VERIFY(!program.item(QStringLiteral("kilmDialogLayer")));
        }
    }

    // Below 850 wide the list fills the window; an opened chat covers it and Escape (the back
    // action) returns to the list, in the section that was shown.
    void narrowWindowShowsOneThingAtATime()
    {
        Fixture f;
        QVERIFY(f.start());
        ProgramWindow program(f.server.apiBase(), f.profile.path(), QSize(600, 760));
        QVERIFY(signInThroughTheWindow(program, f.server, QStringLiteral("anna@example.ru")));
        QTRY_COMPARE(shownChats(program).size(), 2);
        QVERIFY(!program.item(QStringLiteral("navigationPane")));
        QVERIFY(program.item(QStringLiteral("kilm-nav-0")));
        QVERIFY(program.item(QStringLiteral("createGroupButton")));
        program.click(row(program, f.withClara));
        QTRY_VERIFY(program.item(QStringLiteral("LiveConversation")));
        QTRY_VERIFY(!program.item(QStringLiteral("chatList")));
        program.key(Qt::Key_Escape);
        QTRY_VERIFY(program.item(QStringLiteral("chatList")));
        QVERIFY(!program.item(QStringLiteral("LiveConversation")));

        // the contacts tab shows the contacts, without the chat list's bar actions
        program.click(program.item(QStringLiteral("kilm-nav-1")));
        QTRY_VERIFY(program.item(QStringLiteral("contactsSection")));
        QVERIFY(!program.item(QStringLiteral("createGroupButton")));
    }

    // The contacts section: its search finds by user name, a click opens the direct chat in the
    // chats' place beside the list.
    void contactOpensItsDirectChat()
    {
        Fixture f;
        QVERIFY(f.start());
        QCOMPARE(f.server.call("POST", QStringLiteral("/contacts/%1").arg(f.boris.userId), nullptr, f.anna.accessToken).status, 200);
        QCOMPARE(f.server.call("POST", QStringLiteral("/contacts/%1").arg(f.clara.userId), nullptr, f.anna.accessToken).status, 200);
        ProgramWindow program(f.server.apiBase(), f.profile.path());
        QVERIFY(signInThroughTheWindow(program, f.server, QStringLiteral("anna@example.ru")));
        program.click(program.item(QStringLiteral("tab_1")));
        QTRY_VERIFY(program.item(QStringLiteral("contactsSection")));
        QTRY_VERIFY_WITH_TIMEOUT(program.item(QStringLiteral("contact_boris")), 10000);
        QVERIFY(program.item(QStringLiteral("contact_clara")));
        program.type(program.item(QStringLiteral("contactSearch")), QStringLiteral("CLAR"));
        QTRY_VERIFY(!program.item(QStringLiteral("contact_boris")));
        program.click(program.item(QStringLiteral("contact_clara")));
        QTRY_VERIFY_WITH_TIMEOUT(program.item(QStringLiteral("LiveConversation")), 10000);
        QCOMPARE(program.item(QStringLiteral("LiveConversation"))->property("chat").toMap().value(QStringLiteral("id")).toString(),
                 f.withClara);
    }

    // Ctrl+K goes to the search, Down into the list, Enter opens the chat under the keyboard.
    void keyboardAloneOpensAChat()
    {
        Fixture f;
        QVERIFY(f.start());
        ProgramWindow program(f.server.apiBase(), f.profile.path());
        QVERIFY(signInThroughTheWindow(program, f.server, QStringLiteral("anna@example.ru")));
        QTRY_COMPARE(shownChats(program).size(), 2);
        program.key(Qt::Key_K, Qt::ControlModifier);
        QTRY_COMPARE(program.focusName(), QStringLiteral("chatSearch"));
        program.key(Qt::Key_Down);
        QTRY_VERIFY(program.focusName().startsWith(QStringLiteral("chat_")));
        program.key(Qt::Key_Down);
        const QString second = shownChats(program).value(1);
        program.key(Qt::Key_Return);
        QTRY_VERIFY(program.item(QStringLiteral("LiveConversation")));
        QCOMPARE(program.evaluate(QStringLiteral("Program.appState")).isValid(), true);
        QVERIFY(row(program, second)->property("selected").toBool());
    }
};

QTEST_MAIN(TestMessengerWindow)
#include "test_messenger_window.moc"

