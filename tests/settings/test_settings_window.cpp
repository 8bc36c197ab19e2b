// The settings in the program's real window (offscreen) against the local server, used as a
// person uses them: the theme, the text size (applied at once to every screen), the accent,
// a notification switch and a choice are changed with the mouse and the keyboard, and all of
// it is still in force after the program starts again on the same profile; so are closing
// into the tray, the chat's colours and switches and the download choices, also after the
// local cache was cleared. Ending another session signs that program out at its next
// request, approving a new device's QR code signs that program in, and a user unblocked
// from the blocked list can write again.

#include "devserver/devserver_harness.h"
#include "support/program_window.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QFont>
#include <QUrl>
#include <QPointer>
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

Reply postText(DevServerHarness &server, const SignedIn &who, const QString &chatId, const std::string &clientId)
{
    return server.call("POST", QStringLiteral("/chats/%1/messages").arg(chatId),
                       object({{"clientId", clientId}, {"text", "привет"}}), who.accessToken);
}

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
        && QTest::qWaitFor([&] { return program.messengerSettled(); }, 30000);
}

// Opens a topic of the settings section; the settings tab must be shown.
QQuickItem *openTopic(ProgramWindow &program, const QString &kind)
{
    QQuickItem *row = program.item(QStringLiteral("settingsRow-") + kind);
    if (!row)
        return nullptr;
    program.click(row);
    QQuickItem *page = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        page = program.item(QStringLiteral("SettingsDetail"));
        return page && page->property("kind").toString() == kind
            && !program.evaluate(QStringLiteral("Kilm.navigator.busy")).toBool();
    }, 10000);
    return shown ? page : nullptr;
}

// Opens the settings tab and there a topic.
QQuickItem *openSettingsTopic(ProgramWindow &program, const QString &kind)
{
    QQuickItem *tab = program.item(QStringLiteral("tab_3"));
    if (!tab)
        return nullptr;
    program.click(tab);
    if (!QTest::qWaitFor([&] { return program.item(QStringLiteral("settingsRow-") + kind) != nullptr; }, 10000))
        return nullptr;
    return openTopic(program, kind);
}

// Closes the shown topic with Escape.
bool leaveTopic(ProgramWindow &program)
{
    QPointer<QQuickItem> page = program.item(QStringLiteral("SettingsDetail"));
    program.key(Qt::Key_Escape);
    return QTest::qWaitFor([&] { return page.isNull(); }, 10000);
}

// The session this program's devices screen marks as its own, once the list has come.
QString ownSessionId(ProgramWindow &program)
{
    QString own;
    (void)QTest::qWaitFor([&] {
        QQuickItem *body = program.item(QStringLiteral("DevicesBody"));
        auto *sessions = body ? qvariant_cast<QAbstractItemModel *>(body->property("sessions")) : nullptr;
        if (!sessions)
            return false;
        const QHash<int, QByteArray> roles = sessions->roleNames();
        const int idRole = roles.key("sessionId", -1);
        const int currentRole = roles.key("current", -1);
        for (int row = 0; row < sessions->rowCount(); ++row)
            if (sessions->index(row, 0).data(currentRole).toBool())
                own = sessions->index(row, 0).data(idRole).toString();
        return !own.isEmpty();
    }, 20000);
    return own;
}

// The text of a notice on screen, or empty.
QString shownNotice(ProgramWindow &program)
{
    QQuickItem *notice = program.item(QStringLiteral("kilmNotice"));
    return notice ? notice->property("text").toString() : QString();
}

double pixelSizeOf(QQuickItem *text)
{
    return text ? text->property("font").value<QFont>().pixelSize() : 0;
}

} // namespace

class TestSettingsWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void changedLookAppliesAtOnceAndSurvivesARestart()
    {
        kestalunid::devserver::ServerOptions options;
        options.testHooks = true;
        DevServerHarness server(options);
        QVERIFY(server.start());
        server.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("anna"));
        QTemporaryDir profile;
        {
            ProgramWindow program(server.apiBase(), profile.path());
            QVERIFY(signInThroughTheWindow(program, server, QStringLiteral("anna@example.ru")));
            QTRY_VERIFY(program.item(QStringLiteral("tab_3")));
            program.click(program.item(QStringLiteral("tab_3")));
            QTRY_VERIFY(program.item(QStringLiteral("settingsName")));
            const double nameSizeBefore = pixelSizeOf(program.item(QStringLiteral("settingsName")));

            // the look: the light theme by a click
            QPointer<QQuickItem> page = openTopic(program, QStringLiteral("appearance"));
            QVERIFY(page);
            QVERIFY(program.evaluate(QStringLiteral("Kilm.theme.dark")).toBool());
            program.click(program.item(QStringLiteral("theme-Светлая")));
            QTRY_VERIFY(!program.evaluate(QStringLiteral("Kilm.theme.dark")).toBool());
            QCOMPARE(program.evaluate(QStringLiteral("Program.appState.choice('theme', '')")).toString(), QStringLiteral("Светлая"));

            // the text size by the keyboard: six steps up from 14 to 20
            QQuickItem *slider = program.item(QStringLiteral("fontSizeSlider"));
            QVERIFY(slider);
            QVERIFY(program.tabTo(slider, 60));
            for (int i = 0; i < 6; ++i)
                program.key(Qt::Key_Right);
            QTRY_COMPARE(program.evaluate(QStringLiteral("Program.appState.fontSize")).toDouble(), 20.0);
            QTRY_COMPARE(program.item(QStringLiteral("fontSizeLabel"))->property("text").toString(), QStringLiteral("20 px"));
            QCOMPARE(program.evaluate(QStringLiteral("Kilm.textScale")).toDouble(), 20.0 / 14.0);
            // the screen below follows at once, without a restart
            QQuickItem *name = findAnyItem(program.view->contentItem(), QStringLiteral("settingsName"));
            QTRY_COMPARE(pixelSizeOf(name), std::round(nameSizeBefore * 20.0 / 14.0));

            // the accent by a swatch, pressed with Space
            QQuickItem *green = program.itemByAccessibleName(QStringLiteral("Цвет ff34c759"), page);
            QVERIFY(green);
            QVERIFY(program.tabTo(green, 80));
            program.key(Qt::Key_Space);
            QTRY_COMPARE(program.evaluate(QStringLiteral("Kilm.theme.accent")).value<QColor>(), QColor(0x34, 0xC7, 0x59));
            QVERIFY(green->property("selected").toBool());
            QCOMPARE(program.evaluate(QStringLiteral("Program.appState.number('accent', 0)")).toDouble(), double(0xFF34C759));

            // Escape goes back; the notifications: a switch and a choice in its sheet
            program.key(Qt::Key_Escape);
            QTRY_VERIFY(page.isNull());
            page = openTopic(program, QStringLiteral("notifications"));
            QVERIFY(page);
            QQuickItem *groups = program.item(QStringLiteral("flag-Группы.enabled"));
            QVERIFY(groups);
            QVERIFY(groups->property("on").toBool());
            QVERIFY(program.tabTo(groups, 40));
            program.key(Qt::Key_Space);
            QTRY_VERIFY(!groups->property("on").toBool());
            program.click(program.item(QStringLiteral("choice-row-Личные чаты.sound")));
            QTRY_VERIFY(program.item(QStringLiteral("choice-Тихий")));
            // dismissing keeps what is stored
            program.key(Qt::Key_Escape);
            QTRY_VERIFY(!program.item(QStringLiteral("settingsChoiceSheet")));
            QCOMPARE(program.evaluate(QStringLiteral("Program.appState.choice('Личные чаты.sound', 'нет')")).toString(),
                     QStringLiteral("нет"));
            program.click(program.item(QStringLiteral("choice-row-Личные чаты.sound")));
            QTRY_VERIFY(program.item(QStringLiteral("choice-Тихий")));
            program.click(program.item(QStringLiteral("choice-Тихий")));
            QTRY_VERIFY(!program.item(QStringLiteral("settingsChoiceSheet")));
            QTRY_COMPARE(program.item(QStringLiteral("choice-row-Личные чаты.sound"))->property("subtitle").toString(),
                         QStringLiteral("Тихий"));
        }

        // the program again on the same profile: everything is still in force
        ProgramWindow program(server.apiBase(), profile.path());
        QTRY_VERIFY_WITH_TIMEOUT(program.item(QStringLiteral("LiveMessenger")), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(program.messengerSettled(), 30000);
        QVERIFY(!program.evaluate(QStringLiteral("Kilm.theme.dark")).toBool());
        QCOMPARE(program.evaluate(QStringLiteral("Kilm.textScale")).toDouble(), 20.0 / 14.0);
        QCOMPARE(program.evaluate(QStringLiteral("Kilm.theme.accent")).value<QColor>(), QColor(0x34, 0xC7, 0x59));
        QCOMPARE(program.evaluate(QStringLiteral("Program.appState.flag('Группы.enabled')")).toBool(), false);
        QCOMPARE(program.evaluate(QStringLiteral("Program.appState.choice('Личные чаты.sound', '')")).toString(),
                 QStringLiteral("Тихий"));
        program.click(program.item(QStringLiteral("tab_3")));
        QPointer<QQuickItem> page = openTopic(program, QStringLiteral("appearance"));
        QVERIFY(page);
        QCOMPARE(program.item(QStringLiteral("fontSizeLabel"))->property("text").toString(), QStringLiteral("20 px"));
        QVERIFY(program.item(QStringLiteral("theme-Светлая"))->property("selected").toBool());
    }

    // Closing into the tray (off until chosen), the chat's colour and a switch, a download
    // choice: changed in the window, then the local cache cleared; the program started again
    // on the same profile still has every choice.
    void theOtherTopicsKeepTheirChangesAfterARestart()
    {
        DevServerHarness server(withHooks());
        QVERIFY(server.start());
        const SignedIn annaElsewhere = server.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("anna"));
        const SignedIn boris = server.signIn(QStringLiteral("boris@example.ru"), QStringLiteral("boris"));
        const Reply chat = server.call("POST", QStringLiteral("/chats/direct"),
                                       object({{"userId", annaElsewhere.userId.toStdString()}}), boris.accessToken);
        QCOMPARE(postText(server, boris, text(chat.body, "id"), "w-1").status, 200);
        QTemporaryDir profile;
        const QString purple = QStringLiteral("Цвет ff5856d6");
        {
            ProgramWindow program(server.apiBase(), profile.path());
            QVERIFY(signInThroughTheWindow(program, server, QStringLiteral("anna@example.ru")));

            // notifications: closing into the tray is off until it is switched on
            QVERIFY(openSettingsTopic(program, QStringLiteral("notifications")));
            QQuickItem *tray = program.item(QStringLiteral("flag-closeToTray"));
            QVERIFY(tray);
            QCOMPARE(tray->property("title").toString(), QStringLiteral("Сворачивать в трей при закрытии"));
            QCOMPARE(tray->property("subtitle").toString(), QStringLiteral("Окно закрывается, программа остаётся в трее (где он есть)"));
            QVERIFY(!tray->property("on").toBool());
            // below the fold: the keyboard brings it into view
            QVERIFY(program.tabTo(tray, 60));
            program.key(Qt::Key_Space);
            QTRY_VERIFY(tray->property("on").toBool());
            QCOMPARE(program.evaluate(QStringLiteral("Program.appState.flag('closeToTray')")).toBool(), true);
            QVERIFY(leaveTopic(program));

            // the chat's look: the outgoing colour by a swatch, the times switched off
            QPointer<QQuickItem> page = openTopic(program, QStringLiteral("chatAppearance"));
            QVERIFY(page);
            QQuickItem *swatch = findVisibleItem(page, QStringLiteral("swatch-outgoing-") + purple);
            QVERIFY(swatch);
            QVERIFY(program.tabTo(swatch, 80));
            program.key(Qt::Key_Space);
            QTRY_VERIFY(swatch->property("selected").toBool());
            QCOMPARE(program.evaluate(QStringLiteral("Program.appState.number('outgoing', 0)")).toDouble(), double(0xFF5856D6));
            QQuickItem *times = program.item(QStringLiteral("flag-timestamps"));
            QVERIFY(times);
            QVERIFY(program.tabTo(times, 80));
            program.key(Qt::Key_Space);
            QTRY_VERIFY(!times->property("on").toBool());
            QVERIFY(leaveTopic(program));

            // storage: a download choice, then the local cache cleared
            page = openTopic(program, QStringLiteral("storage"));
            QVERIFY(page);
            program.click(program.item(QStringLiteral("choice-row-download.wifi")));
            QTRY_VERIFY(program.item(QStringLiteral("choice-Выключена")));
            program.click(program.item(QStringLiteral("choice-Выключена")));
            QTRY_VERIFY(!program.item(QStringLiteral("settingsChoiceSheet")));
            QTRY_COMPARE(program.item(QStringLiteral("choice-row-download.wifi"))->property("subtitle").toString(),
                         QStringLiteral("Выключена"));
            QTRY_VERIFY_WITH_TIMEOUT(program.item(QStringLiteral("offlineUsage")), 20000);
            QQuickItem *offline = program.item(QStringLiteral("offlineUsage"));
            QTRY_VERIFY_WITH_TIMEOUT(offline->property("text").toString() != QStringLiteral("Копия чатов: 0 Б на диске"), 20000);
            program.click(program.item(QStringLiteral("clearCacheButton")));
            QTRY_COMPARE_WITH_TIMEOUT(shownNotice(program), QStringLiteral("Локальный кэш очищен."), 20000);
            QTRY_COMPARE(offline->property("text").toString(), QStringLiteral("Копия чатов: 0 Б на диске"));
            // the choices made are not part of the cache
            QCOMPARE(program.evaluate(QStringLiteral("Program.appState.flag('closeToTray')")).toBool(), true);
        }

        ProgramWindow program(server.apiBase(), profile.path());
        QTRY_VERIFY_WITH_TIMEOUT(program.item(QStringLiteral("LiveMessenger")), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(program.messengerSettled(), 30000);
        QCOMPARE(program.evaluate(QStringLiteral("Program.appState.flag('closeToTray')")).toBool(), true);
        QCOMPARE(program.evaluate(QStringLiteral("Program.appState.flag('timestamps')")).toBool(), false);
        QCOMPARE(program.evaluate(QStringLiteral("Program.appState.number('outgoing', 0)")).toDouble(), double(0xFF5856D6));
        QCOMPARE(program.evaluate(QStringLiteral("Program.appState.choice('download.wifi', '')")).toString(),
                 QStringLiteral("Выключена"));
        QVERIFY(openSettingsTopic(program, QStringLiteral("notifications")));
        QTRY_VERIFY(program.item(QStringLiteral("flag-closeToTray")));
        QVERIFY(program.item(QStringLiteral("flag-closeToTray"))->property("on").toBool());
        QVERIFY(leaveTopic(program));
        QPointer<QQuickItem> page = openTopic(program, QStringLiteral("chatAppearance"));
        QVERIFY(page);
        QVERIFY(findVisibleItem(page, QStringLiteral("swatch-outgoing-") + purple)->property("selected").toBool());
        QVERIFY(!program.item(QStringLiteral("flag-timestamps"))->property("on").toBool());
        QVERIFY(leaveTopic(program));
        QVERIFY(openTopic(program, QStringLiteral("storage")));
        QCOMPARE(program.item(QStringLiteral("choice-row-download.wifi"))->property("subtitle").toString(),
                 QStringLiteral("Выключена"));
    }

    // Anna's second program is listed among her sessions; ending it from the first program's
    // devices screen leaves the first signed in and the second shows sign-in at its next
    // request.
    void endingAnotherSessionSignsThatProgramOut()
    {
        DevServerHarness server(withHooks());
        QVERIFY(server.start());
        server.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("anna"));
        QTemporaryDir firstProfile, secondProfile;
        ProgramWindow first(server.apiBase(), firstProfile.path());
        QVERIFY(signInThroughTheWindow(first, server, QStringLiteral("anna@example.ru")));
        ProgramWindow second(server.apiBase(), secondProfile.path());
        QVERIFY(signInThroughTheWindow(second, server, QStringLiteral("anna@example.ru")));

        QVERIFY(openSettingsTopic(second, QStringLiteral("devices")));
        const QString secondSession = ownSessionId(second);
        QVERIFY(!secondSession.isEmpty());
        QVERIFY(leaveTopic(second));

        QVERIFY(openSettingsTopic(first, QStringLiteral("devices")));
        const QString firstSession = ownSessionId(first);
        QVERIFY(!firstSession.isEmpty());
        QVERIFY(firstSession != secondSession);
        QTRY_VERIFY(first.item(QStringLiteral("session-") + secondSession));
        first.click(first.item(QStringLiteral("endSession-") + secondSession));
        QTRY_VERIFY(first.item(QStringLiteral("kilmDialogLayer")));
        QCOMPARE(first.item(QStringLiteral("kilmDialogLayer"))->property("title").toString(), QStringLiteral("Завершить сессию?"));
        QQuickItem *confirm = first.itemByAccessibleName(QStringLiteral("Завершить"), first.item(QStringLiteral("kilmDialogLayer")));
        QVERIFY(confirm);
        first.click(confirm);
        QTRY_VERIFY(!first.item(QStringLiteral("kilmDialogLayer")));
        // the list is asked again: the ended session's row is gone, this one's stays
        QTRY_VERIFY_WITH_TIMEOUT(!first.item(QStringLiteral("session-") + secondSession), 20000);
        QTRY_VERIFY(first.item(QStringLiteral("session-") + firstSession));
        QVERIFY(first.evaluate(QStringLiteral("Program.appState.signedIn")).toBool());

        // the second program asks for its sessions: refused, it signs out
        QVERIFY(second.evaluate(QStringLiteral("Program.appState.signedIn")).toBool() || second.item(QStringLiteral("AuthPage")));
        if (!second.item(QStringLiteral("AuthPage")))
            (void)openTopic(second, QStringLiteral("devices"));
        QTRY_VERIFY_WITH_TIMEOUT(second.item(QStringLiteral("AuthPage")), 20000);
        QVERIFY(!second.evaluate(QStringLiteral("Program.appState.signedIn")).toBool());
        QVERIFY(first.evaluate(QStringLiteral("Program.appState.signedIn")).toBool());
        QVERIFY(first.item(QStringLiteral("DevicesBody")));
    }

    // A new program shows its QR code; the signed-in program approves it from its devices
    // screen (the captured code fed to the scanner), and the new program signs in as Anna.
    void approvingAQrCodeSignsAnotherProgramIn()
    {
        DevServerHarness server(withHooks());
        QVERIFY(server.start());
        server.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("anna"));
        QTemporaryDir firstProfile, secondProfile;
        ProgramWindow first(server.apiBase(), firstProfile.path());
        QVERIFY(signInThroughTheWindow(first, server, QStringLiteral("anna@example.ru")));
        const QString anna = first.evaluate(QStringLiteral("Program.appState.currentUserId")).toString();
        QVERIFY(!anna.isEmpty());

        ProgramWindow second(server.apiBase(), secondProfile.path());
        QTRY_VERIFY_WITH_TIMEOUT(second.item(QStringLiteral("quickLoginButton")), 30000);
        second.click(second.item(QStringLiteral("quickLoginButton")));
        QTRY_VERIFY_WITH_TIMEOUT(second.item(QStringLiteral("QuickLoginPage")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(second.item(QStringLiteral("qrCode")), 30000);
        const QString shown = second.item(QStringLiteral("qrCode"))->property("value").toString();
        QVERIFY(QUrl(shown).isValid() && !shown.isEmpty());

        QVERIFY(openSettingsTopic(first, QStringLiteral("devices")));
        QTRY_VERIFY_WITH_TIMEOUT(first.item(QStringLiteral("authorizeDeviceRow")), 20000);
        first.click(first.item(QStringLiteral("authorizeDeviceRow")));
        QTRY_VERIFY(first.item(QStringLiteral("AuthorizeDevicePage")));
        QPointer<QQuickItem> scanning = first.item(QStringLiteral("AuthorizeDevicePage"));
        QObject *scanner = scanning->property("scanner").value<QObject *>();
        QVERIFY(scanner);
        QMetaObject::invokeMethod(scanner, "detected", Q_ARG(QStringList, QStringList{shown}));
        QTRY_VERIFY_WITH_TIMEOUT(first.item(QStringLiteral("kilmDialogLayer")), 20000);
        QQuickItem *allow = first.itemByAccessibleName(QStringLiteral("Разрешить"), first.item(QStringLiteral("kilmDialogLayer")));
        QVERIFY(allow);
        QVERIFY(!second.evaluate(QStringLiteral("Program.appState.signedIn")).toBool());
        first.click(allow);
        QTRY_VERIFY_WITH_TIMEOUT(scanning.isNull(), 20000);
        QVERIFY(first.item(QStringLiteral("DevicesBody")));

        QTRY_VERIFY_WITH_TIMEOUT(second.item(QStringLiteral("HomeShell")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(second.messengerSettled(), 30000);
        QVERIFY(second.evaluate(QStringLiteral("Program.appState.signedIn")).toBool());
        QCOMPARE(second.evaluate(QStringLiteral("Program.appState.currentUserId")).toString(), anna);
        // the first program lists the new session when it asks again
        first.view->requestActivate();
        QTRY_VERIFY(first.view->isActive());
        QVERIFY(leaveTopic(first));
        QVERIFY(openTopic(first, QStringLiteral("devices")));
        second.view->requestActivate();
        QVERIFY(openSettingsTopic(second, QStringLiteral("devices")));
        const QString secondSession = ownSessionId(second);
        QVERIFY(!secondSession.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(first.item(QStringLiteral("session-") + secondSession), 20000);
    }

    // Boris is blocked: his message is refused. Unblocked from the blocked list in the window,
    // he writes again and the server takes it.
    void aUserUnblockedInTheWindowCanWriteAgain()
    {
        DevServerHarness server(withHooks());
        QVERIFY(server.start());
        const SignedIn annaElsewhere = server.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("anna"));
        const SignedIn boris = server.signIn(QStringLiteral("boris@example.ru"), QStringLiteral("boris"));
        const Reply chat = server.call("POST", QStringLiteral("/chats/direct"),
                                       object({{"userId", annaElsewhere.userId.toStdString()}}), boris.accessToken);
        const QString chatId = text(chat.body, "id");
        QVERIFY(!chatId.isEmpty());
        QCOMPARE(server.call("POST", QStringLiteral("/blocks/") + boris.userId, Json::object(), annaElsewhere.accessToken).status, 200);
        QCOMPARE(postText(server, boris, chatId, "b-1").status, 403);

        QTemporaryDir profile;
        ProgramWindow program(server.apiBase(), profile.path());
        QVERIFY(signInThroughTheWindow(program, server, QStringLiteral("anna@example.ru")));
        QVERIFY(openSettingsTopic(program, QStringLiteral("privacy")));
        program.click(program.item(QStringLiteral("blockedLink")));
        QTRY_VERIFY(program.item(QStringLiteral("LiveBlockedUsersPage")));
        QTRY_VERIFY_WITH_TIMEOUT(program.item(QStringLiteral("blocked-") + boris.userId), 20000);
        QQuickItem *unblock = program.item(QStringLiteral("unblock-") + boris.userId);
        QVERIFY(unblock);
        program.click(unblock);
        QTRY_VERIFY_WITH_TIMEOUT(program.item(QStringLiteral("blockedEmpty")), 20000);
        QVERIFY(!program.item(QStringLiteral("blocked-") + boris.userId));
        QCOMPARE(postText(server, boris, chatId, "b-2").status, 200);
    }
};

QTEST_MAIN(TestSettingsWindow)
#include "test_settings_window.moc"
