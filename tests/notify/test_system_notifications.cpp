// Notifications of the desktop for messages that arrive while the window is in the
// background: a signed-in client against the scripted server, the messenger's screen state
// on it, a real window (offscreen) and a notification service of the test's own on a private
// session bus. Also the tray icon's badge and closing into the tray.

#include "fake_notification_service.h"
#include "design/picture_loader.h"
#include "messenger/notify/close_to_tray.h"
#include "messenger/notify/dbus_desktop_notifier.h"
#include "messenger/notify/desktop_presence.h"
#include "messenger/notify/tray_icon.h"
#include "messenger/shell/messenger_shell.h"
#include "timeline_fixture.h"

#include <QRegularExpression>
#include <algorithm>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWindow>

using namespace kestalunid;
using namespace kestalunid::testing;
using kestalunid::messenger::DbusDesktopNotifier;
using kestalunid::messenger::DesktopPresence;
using kestalunid::messenger::MessengerShell;

namespace {

// Drives the path from an arriving message to a desktop notification and back from a click to the
// opened chat. Every test gets a fresh server, signed-in client, private bus, window and shell
// from init(), then starts the fake service and the presence itself, because some tests need one
// of them missing or set up differently. arrive() emits the message on the shared AppState, where
// both the presence and the shell react to it. The notifier then talks to the service over D-Bus,
// so results on either side are awaited with QTRY macros. The last two tests need neither service
// nor presence and check the picture cache and the tray icon.
const QByteArray kActiveChats = "/api/v1/chats?archived=false&limit=100";
const QString kDirect = QStringLiteral("c1"); // with Пётр, titled by his name
const QString kGroup = QStringLiteral("c2");  // "Команда"
// startPresence() hands out a picture for this address alone, and arriving() sets it on each
// sender, so the notifications in these tests have an avatar at hand.
const QString kAvatar = QStringLiteral("https://example.test/p.png");

Json titled(Json chat, const char *title)
{
    chat["title"] = title;
    return chat;
}

// A message from user u2 in the given chat. An empty fileName leaves the attachment unset, so a
// test can ask for text, a file, or neither.
ChatMessage arriving(const QString &id, const QString &chatId, const QString &text, const QString &fileName = {})
{
    ChatMessage m = message(id, QStringLiteral("u2"), 5, DeliveryState::Sent, chatId);
    m.text = text;
    m.sender.id = QStringLiteral("u2");
    m.sender.displayName = QStringLiteral("Пётр");
    m.sender.avatarUrl = kAvatar;
    if (!fileName.isEmpty()) {
        MessageAttachment attachment;
        attachment.name = fileName;
        attachment.url = QStringLiteral("https://example.test/f");
        m.attachment = attachment;
    }
    return m;
}

// The same message with an encryption record beside its readable text, as it stands once it has
// been opened. The record tells the preview rules that the text came sealed.
ChatMessage sealed(const QString &id, const QString &chatId, const QString &openedText)
{
    ChatMessage m = arriving(id, chatId, openedText);
    MessageEncryption encryption;
    encryption.keyVersion = 1;
    encryption.nonce = QStringLiteral("bm9uY2U=");
    encryption.ciphertext = QStringLiteral("c2VhbGVk");
    encryption.mac = QStringLiteral("bWFj");
    m.encryption = encryption;
    return m;
}

} // namespace

// The members are declared in the order they depend on each other, so the implicit destruction
// runs from the presence back to the server, as cleanup() does for its part.
class TestSystemNotifications : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptServer> server;
    SignedInClient client;
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<FakeNotificationService> service;
    std::unique_ptr<QWindow> window;
    std::unique_ptr<MessengerShell> shell;
    std::unique_ptr<DesktopPresence> presence;
    // Not owned: the presence owns the notifier. The pointer is valid only while that presence
    // lives, and startPresence() sets it anew.
    DbusDesktopNotifier *notifier = nullptr;
    // Not set back between tests. Qt keeps its D-Bus connections in a process-wide list by name,
    // and connecting under a used name returns the old connection, which would lead to the bus of
    // an earlier test.
    int connections = 0;

    AppState &state() { return *client.state; }

    // The service and the presence each take a connection of their own, so calls and signals
    // between them cross the bus as they do between two programs.
    QDBusConnection newConnection()
    {
        return bus->connect(QStringLiteral("notify-test-%1").arg(++connections));
    }

    // Tests call this before startPresence(), so the service name already has an owner when the
    // notifier is created.
    void startService()
    {
        service = std::make_unique<FakeNotificationService>(newConnection());
        QVERIFY(service->registerOnBus());
    }

    // The program's side: the desktop presence on the window with the notifier on the bus.
    void startPresence(QDBusConnection connection)
    {
        auto dbus = std::make_unique<DbusDesktopNotifier>(connection);
        // The pointer is taken before the next line moves the notifier into the presence.
        // Afterwards dbus is empty.
        notifier = dbus.get();
        presence = std::make_unique<DesktopPresence>(state(), std::move(dbus));
        presence->setPictureLookup([](const QString &url) {
            QImage picture;
            if (url == kAvatar) {
                // Larger than icon size and not square, so scaling shows: fitted to a width of 128
                // with the ratio kept, the height is 160 * 128 / 200 = 102.4, which gives the 128
                // x 102 the notification test expects. Other addresses get a null image.
                picture = QImage(200, 160, QImage::Format_ARGB32);
                picture.fill(Qt::red);
            }
            return picture;
        });
        presence->attachWindow(window.get());
    }

    // Emits the signal directly, without the server. Listeners on this thread have run by the time
    // it returns, while the D-Bus call they cause may still be on its way.
    void arrive(const ChatMessage &message) { Q_EMIT state().incomingMessages(message); }

private Q_SLOTS:
    // The order matters: the server must be trusted before the client signs in, and its chat list
    // must be queued before loadChats() asks for it. The window is created but not shown, so a
    // test starts in the background unless it shows the window itself.
    void init()
    {
        server = std::make_unique<ScriptServer>();
        QVERIFY(server->start());
        server->trustInThisProcess();
        client = SignedInClient();
        client.start(*server);
        Json list = Json::array({titled(chatJson(kDirect, "u2"), "Пётр"), titled(chatJson(kGroup), "Команда")});
        server->enqueue("GET", kActiveChats, ScriptedResponse::json(200, bytes(list)));
        await(state().loadChats());
        bus = std::make_unique<PrivateBus>();
        QVERIFY(bus->start());
        window = std::make_unique<QWindow>();
        window->resize(400, 300);
        shell = std::make_unique<MessengerShell>();
        shell->setAppState(&state());
    }

    // Takes things down against the order of use. The presence goes first, since it works with the
    // window, the state and the bus connection, and the bus daemon goes last, after the service
    // that is registered on it.
    void cleanup()
    {
        presence.reset();
        shell.reset();
        window.reset();
        service.reset();
        bus.reset();
    }

    void backgroundMessageRaisesOneNotification_data()
    {
        QTest::addColumn<QString>("chatId");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        QTest::newRow("direct chat") << kDirect << "привет" << "" << "Пётр" << "привет";
        // In a group the title already fills the summary, so the sender moves into the body. In a
        // direct chat the title is the sender and the body holds the text alone.
        QTest::newRow("group: the sender before the text") << kGroup << "привет" << "" << "Команда" << "Пётр: привет";
        QTest::newRow("a file") << kDirect << "" << "отчёт.pdf" << "Пётр" << "отчёт.pdf";
        QTest::newRow("neither text nor file") << kDirect << "" << "" << "Пётр" << "Новое сообщение";
        // No chat c9 is in the loaded list, so there is no title to show. The sender's name stands
        // in for it, and the message is still announced.
        QTest::newRow("chat not loaded yet") << "c9" << "привет" << "" << "Пётр" << "привет";
    }

    void backgroundMessageRaisesOneNotification()
    {
        QFETCH(QString, chatId);
        QFETCH(QString, text);
        QFETCH(QString, fileName);
        QFETCH(QString, summary);
        QFETCH(QString, body);
        startService();
        startPresence(newConnection());
        arrive(arriving(QStringLiteral("m1"), chatId, text, fileName));
        QTRY_COMPARE(service->calls.size(), 1);
        const NotifyCall &call = service->calls.first();
        QCOMPARE(call.appName, QStringLiteral("Kestalunid"));
        // In the notification protocol 0 asks for a new notification, while any other value names
        // the one to replace.
        QCOMPARE(call.replacesId, 0u);
        QCOMPARE(call.summary, summary);
        QCOMPARE(call.body, body);
        // "default" is the action key that the protocol reserves for a click on the notification
        // itself. Without it a service need not report such a click.
        QVERIFY(call.actions.contains(QStringLiteral("default")));
        QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("kestalunid"));
        // The loaded avatar goes along, at icon size.
        QCOMPARE(call.pictureSize(), QSize(128, 102));
        // The service records the call before its answer travels back, so the notifier may learn
        // the id a little after the call is seen here.
        QTRY_COMPARE(notifier->shownId(chatId), call.answeredId);
    }

    void newerMessageOfTheChatReplacesIt()
    {
        startService();
        startPresence(newConnection());
        // The second comes before the service has answered the first: it waits for its id.
        arrive(arriving(QStringLiteral("m1"), kGroup, QStringLiteral("раз")));
        arrive(arriving(QStringLiteral("m2"), kGroup, QStringLiteral("два")));
        QTRY_COMPARE(service->calls.size(), 2);
        // With the fake counting up from 40, the group's notification gets 41 and its second
        // message replaces 41. The direct chat then gets 42, the fourth call uses 41 again, and
        // after the dismissal the fifth is a new one with 43.
        const uint first = service->calls[0].answeredId;
        QCOMPARE(service->calls[0].replacesId, 0u);
        QCOMPARE(service->calls[1].replacesId, first);
        QCOMPARE(service->calls[1].body, QStringLiteral("Пётр: два"));

        // Another chat stacks beside it; the first chat's next one still replaces its own.
        arrive(arriving(QStringLiteral("m3"), kDirect, QStringLiteral("три")));
        QTRY_COMPARE(service->calls.size(), 3);
        QCOMPARE(service->calls[2].replacesId, 0u);
        QVERIFY(service->calls[2].answeredId != first);
        arrive(arriving(QStringLiteral("m4"), kGroup, QStringLiteral("четыре")));
        QTRY_COMPARE(service->calls.size(), 4);
        QCOMPARE(service->calls[3].replacesId, first);

        // Once the user has closed it, the next one is a new notification.
        service->dismiss(first);
        // The wait is needed: the closing arrives as a D-Bus signal, and a message sent before it
        // is handled would still ask to replace the old id.
        QTRY_COMPARE(notifier->shownId(kGroup), 0u);
        arrive(arriving(QStringLiteral("m5"), kGroup, QStringLiteral("пять")));
        QTRY_COMPARE(service->calls.size(), 5);
        QCOMPARE(service->calls[4].replacesId, 0u);
    }

    void clickBringsTheWindowAndOpensTheChat()
    {
        startService();
        startPresence(newConnection());
        window->show();
        // Minimized and on another section, so the click has to undo both before the chat can be
        // seen.
        window->showMinimized();
        shell->setSectionIndex(3);
        arrive(arriving(QStringLiteral("m1"), kGroup, QStringLiteral("раз")));
        QTRY_COMPARE(service->calls.size(), 1);
        const uint id = service->calls.first().answeredId;

        // Another action than the click on the body opens nothing.
        service->click(id, QStringLiteral("reply"));
        // That nothing happens cannot be polled for, so the test gives the signals a fixed time to
        // arrive before it looks.
        QTest::qWait(100);
        QVERIFY(shell->selectedChatId().isEmpty());

        // click() also reports the notification as closed, whatever the action was, so a second
        // message is needed to have one to click.
        arrive(arriving(QStringLiteral("m2"), kGroup, QStringLiteral("два")));
        QTRY_COMPARE(service->calls.size(), 2);
        service->click(service->calls.last().answeredId);
        QTRY_COMPARE(shell->selectedChatId(), kGroup);
        QCOMPARE(shell->sectionIndex(), 0);
        QVERIFY(window->isVisible());
        QVERIFY(!(window->windowStates() & Qt::WindowMinimized));
        // Activation is confirmed by the window system through an event, so it is awaited, unlike
        // the visibility and the window state above.
        QTRY_VERIFY(window->isActive());
        // The service sends the token before the action, so it is at hand when the window is
        // raised. For a notification with id 42 the variable reads token-42.
        QCOMPARE(qgetenv("XDG_ACTIVATION_TOKEN"), QByteArray("token-") + QByteArray::number(service->calls.last().answeredId));
    }

    void clickWhileNoMessengerShowsWaitsForIt()
    {
        startService();
        // The shell goes before any click, so nobody is there to open the chat when the click
        // comes.
        shell.reset();
        startPresence(newConnection());
        arrive(arriving(QStringLiteral("m1"), kDirect, QStringLiteral("раз")));
        QTRY_COMPARE(service->calls.size(), 1);
        service->click(service->calls.first().answeredId);
        QTRY_VERIFY(window->isVisible());
        // The click still brings up the window, and the chat to open is kept in the push state
        // until someone takes it. A messenger shown later can pick it up there.
        const auto pending = state().push().takePendingOpen();
        QVERIFY(pending.has_value());
        QCOMPARE(pending->value(QStringLiteral("chatId")), kDirect);
    }

    void switchesDecideWhatIsSent_data()
    {
        QTest::addColumn<QStringList>("offSwitches");
        QTest::addColumn<bool>("sealedText");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("chatId");
        QTest::addColumn<QString>("body"); // empty: nothing is sent
        QTest::newRow("previews on, sealed text shows")
            << QStringList{} << true << "" << kDirect << "тайна";
        // The notification is still sent with previews off. Only its text gives way to the general
        // line, and this row and the next expect that for sealed and plain text alike.
        QTest::newRow("direct previews off: no sealed text")
            << QStringList{"Личные чаты.preview"} << true << "" << kDirect << "Новое сообщение";
        QTest::newRow("direct previews off: no plain text")
            << QStringList{"Личные чаты.preview"} << false << "" << kDirect << "Новое сообщение";
        // The preview switch hides the file name too, but not who wrote: the sender's name stays
        // in front of the general line.
        QTest::newRow("group previews off: no file name")
            << QStringList{"Группы.preview"} << false << "план.pdf" << kGroup << "Пётр: Новое сообщение";
        QTest::newRow("group previews off leave direct chats alone")
            << QStringList{"Группы.preview"} << true << "" << kDirect << "тайна";
        QTest::newRow("direct chats switched off") << QStringList{"Личные чаты.enabled"} << false << "" << kDirect << "";
        QTest::newRow("groups switched off") << QStringList{"Группы.enabled"} << false << "" << kGroup << "";
        QTest::newRow("groups off, direct still shows")
            << QStringList{"Группы.enabled"} << false << "" << kDirect << "тайна";
        QTest::newRow("notifications of the program off")
            << QStringList{"inAppNotifications"} << false << "" << kDirect << "";
    }

    void switchesDecideWhatIsSent()
    {
        QFETCH(QStringList, offSwitches);
        QFETCH(bool, sealedText);
        QFETCH(QString, fileName);
        QFETCH(QString, chatId);
        QFETCH(QString, body);
        // The switches are turned off before the message arrives and back on right after arrive()
        // returns. The rows therefore hold only if the switches are read while the signal is being
        // delivered, not when the D-Bus call goes out.
        for (const QString &key : offSwitches)
            state().setAppearance(key, false);
        startService();
        startPresence(newConnection());
        // A row with a file name sends no text, so the body can only come from the file. Sealed
        // rows have no file name, and sealed() would not take one.
        const QString text = fileName.isEmpty() ? QStringLiteral("тайна") : QString();
        arrive(sealedText ? sealed(QStringLiteral("m1"), chatId, text) : arriving(QStringLiteral("m1"), chatId, text, fileName));
        // A later message that is always sent marks the end: calls arrive in order.
        for (const QString &key : offSwitches)
            state().setAppearance(key, true);
        arrive(arriving(QStringLiteral("m2"), QStringLiteral("c7"), QStringLiteral("конец")));
        // The emptiness test comes first because last() must not be called on an empty list, and
        // the condition is tried before any call has arrived.
        QTRY_VERIFY(!service->calls.isEmpty() && service->calls.last().body == QStringLiteral("конец"));
        if (body.isEmpty()) {
            // One call means that only the closing message got through. Otherwise there are two,
            // with the tested message first.
            QCOMPARE(service->calls.size(), 1);
        } else {
            QCOMPARE(service->calls.size(), 2);
            QCOMPARE(service->calls.first().body, body);
        }
    }

    void windowInFrontSendsNothing()
    {
        startService();
        startPresence(newConnection());
        window->show();
        window->requestActivate();
        // The presence judges by the window being active, and activation comes as an event, so the
        // message must not be sent before it.
        QTRY_VERIFY(window->isActive());
        QVERIFY(presence->controller().windowInFront());
        arrive(arriving(QStringLiteral("m1"), kGroup, QStringLiteral("раз")));
        // The window's own notification shows it instead.
        QCOMPARE(shell->notification().value(QStringLiteral("body")).toString(), QStringLiteral("раз"));

        window->hide();
        QVERIFY(!presence->controller().windowInFront());
        arrive(arriving(QStringLiteral("m2"), kGroup, QStringLiteral("два")));
        // This also proves that the first message sent nothing: calls arrive in order, so one for
        // it would have come before this one.
        QTRY_COMPARE(service->calls.size(), 1);
        QCOMPARE(service->calls.first().body, QStringLiteral("Пётр: два"));
    }

    void comingToTheFrontTakesThemBack()
    {
        startService();
        startPresence(newConnection());
        arrive(arriving(QStringLiteral("m1"), kGroup, QStringLiteral("раз")));
        arrive(arriving(QStringLiteral("m2"), kDirect, QStringLiteral("два")));
        QTRY_COMPARE(service->calls.size(), 2);
        // The ids come with the service's answers, and a notification can only be closed by its
        // id. The direct chat was sent last, so once its id is known the group's has been answered
        // as well.
        QTRY_VERIFY(notifier->shownId(kDirect) != 0);
        QVERIFY(service->closedByCaller.isEmpty());
        window->show();
        window->requestActivate();
        QTRY_COMPARE(service->closedByCaller.size(), 2);
        QList<uint> closed = service->closedByCaller;
        // Both lists are sorted because the order in which the notifications are taken back is not
        // part of the rule.
        std::sort(closed.begin(), closed.end());
        QList<uint> shown{service->calls[0].answeredId, service->calls[1].answeredId};
        std::sort(shown.begin(), shown.end());
        QCOMPARE(closed, shown);
    }

    void markupServicesGetEscapedText()
    {
        startService();
        // Has to be set before the presence starts, since the notifier asks for the capabilities
        // once and keeps the answer.
        service->capabilities << QStringLiteral("body-markup");
        startPresence(newConnection());
        QTest::qWait(100); // the capabilities are asked once, at the start
        arrive(arriving(QStringLiteral("m1"), kDirect, QStringLiteral("a <b> & c")));
        QTRY_COMPARE(service->calls.size(), 1);
        // The ampersand must be escaped before the angle brackets. The other way round, the & of
        // &lt; would be escaped again and show up as text.
        QCOMPARE(service->calls.first().body, QStringLiteral("a &lt;b&gt; &amp; c"));
    }

    void withoutServiceNothingFails()
    {
        // No one owns the name on this bus; then no bus at all.
        startPresence(newConnection());
        // The spy can only be made after startPresence(), which creates the notifier, and must be
        // there before the first message, which triggers the signal.
        QSignalSpy unavailable(notifier, &messenger::DesktopNotifier::unavailable);
        // Set up before the message is logged. Qt Test also fails the test when an expected
        // message never comes, so this checks that the log line is written.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^kestalunid: системные уведомления недоступны")));
        arrive(arriving(QStringLiteral("m1"), kDirect, QStringLiteral("раз")));
        arrive(arriving(QStringLiteral("m2"), kGroup, QStringLiteral("два")));
        QTRY_COMPARE(unavailable.size(), 1);
        QTest::qWait(100);
        // Two messages met the missing service, yet it is reported once. The wait before this
        // gives a second report time to show up.
        QCOMPARE(unavailable.size(), 1);
        // The window's own notification goes on.
        QCOMPARE(shell->notification().value(QStringLiteral("body")).toString(), QStringLiteral("два"));

        presence.reset();
        // A QDBusConnection made from a name nobody opened is simply not connected, which stands
        // for a desktop without a session bus.
        startPresence(QDBusConnection(QStringLiteral("no-such-connection")));
        QSignalSpy noBus(notifier, &messenger::DesktopNotifier::unavailable);
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("нет сеансовой шины D-Bus")));
        arrive(arriving(QStringLiteral("m3"), kDirect, QStringLiteral("три")));
        arrive(arriving(QStringLiteral("m4"), kDirect, QStringLiteral("четыре")));
        // No wait here: without a bus there is no answer to wait for, so the signal must have come
        // while the messages were being delivered.
        QCOMPARE(noBus.size(), 1);
        QCOMPARE(shell->notification().value(QStringLiteral("body")).toString(), QStringLiteral("четыре"));
    }

    void closingKeepsTheProgramOnlyWhenChosenAndATrayExists()
    {
        window->show();
        bool keep = true;
        // The choice is asked through the function at each close, so changing keep later takes
        // effect without a new guard.
        messenger::CloseToTray guard(window.get(), [&keep] { return keep; });
        // close() returns false when the close event was refused. The guard refuses it and hides
        // the window instead, so the program goes on without a visible window.
        QVERIFY(!window->close());
        QVERIFY(!window->isVisible());
        window->show();
        keep = false;
        QVERIFY(window->close());

        // Without a tray (offscreen has none) the choice alone keeps nothing.
        startPresence(newConnection());
        state().setAppearance(QStringLiteral("closeToTray"), true);
        QVERIFY(!presence->hasTray());
        // The setting is on, but closing into a tray that does not exist would leave no way back
        // to the window, so the answer is still no.
        QVERIFY(!presence->closesToTray());
    }

    // The avatar of a notification is whatever the window has already loaded of it.
    void loadedPicturesAreAtHandWithoutWaiting()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("avatar.png"));
        QImage avatar(300, 300, QImage::Format_ARGB32);
        avatar.fill(Qt::green);
        QVERIFY(avatar.save(path));
        const QUrl url = QUrl::fromLocalFile(path);
        design::PictureLoader loader(nullptr);
        // Before anything was loaded the lookup gives a null image at once. It does not start a
        // load.
        QVERIFY(loader.cachedPicture(url).isNull());
        QCOMPARE(await(loader.load(url, QSize(40, 40))).size(), QSize(40, 40));
        QCOMPARE(await(loader.load(url, QSize(96, 96))).size(), QSize(96, 96));
        // One address was loaded at two sizes, and the lookup, which names no size, gives the 96
        // pixel picture and not the 40 pixel one.
        QCOMPARE(loader.cachedPicture(url).size(), QSize(96, 96));
        QVERIFY(loader.cachedPicture(QUrl::fromLocalFile(path + QStringLiteral(".other"))).isNull());
    }

    void trayBadgeShowsTheUnreadCount()
    {
        QImage base(64, 64, QImage::Format_ARGB32);
        base.fill(QColor(0x20, 0x40, 0xC0));
        const QIcon icon(QPixmap::fromImage(base));
        const QImage plain = messenger::badgedIcon(icon, 0).pixmap(64, 64).toImage();
        // The point lies in the upper right corner, where the badge goes. With a count of 0 it
        // still has the colour of the base icon.
        QCOMPARE(plain.pixelColor(56, 8), QColor(0x20, 0x40, 0xC0));
        // One count with a single digit and one with three, so the badge is drawn for short and
        // long numbers.
        for (const int count : {3, 250}) {
            const QImage badged = messenger::badgedIcon(icon, count).pixmap(64, 64).toImage();
            const QColor corner = badged.pixelColor(52, 4);
            // The base colour has red 32 and blue 192 and fails both limits, so passing means the
            // badge covers this point. The ranges leave room for its exact shade and for smoothed
            // edges.
            QVERIFY2(corner.red() > 200 && corner.blue() < 120, qPrintable(corner.name()));
            // The lower left corner must keep the base colour: the badge covers a corner and not
            // the whole icon.
            QCOMPARE(badged.pixelColor(8, 56), QColor(0x20, 0x40, 0xC0));
        }
        // With nothing unread the tooltip is the bare program name, without a count of 0.
        QCOMPARE(messenger::trayToolTip(0), QStringLiteral("Kestalunid"));
        QCOMPARE(messenger::trayToolTip(3), QStringLiteral("Kestalunid — непрочитанных чатов: 3"));
    }
};

// Unlike a test without windows, this one needs the full variant, since QWindow, QPixmap and QIcon
// require a GUI application object.
QTEST_MAIN(TestSystemNotifications)
#include "test_system_notifications.moc"
