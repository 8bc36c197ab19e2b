// The sign-in screens in the program's real window (offscreen) against the local server, as a
// new user meets them: pages opened above the sign-in page and left again, QR sign-in
// approved by another device, the profile photo, and the whole way in with
// the keyboard alone, editing the profile and approving a new device included.

#include "devserver/devserver_harness.h"
#include "support/program_window.h"

#include <QBuffer>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace kestalunid::testing;

namespace {

// The server's record of the requests whose path starts so, in order.
QList<Json> requestsTo(DevServerHarness &server, const std::string &path)
{
    const Reply record = server.hook("GET", QStringLiteral("requests"));
    QList<Json> found;
    for (const auto &request : record.body)
        if (request.value("path", std::string()).rfind(path, 0) == 0)
            found << request;
    return found;
}

// The page on top of the window's navigator.
QQuickItem *topPage(ProgramWindow &program)
{
    return qobject_cast<QQuickItem *>(program.evaluate(QStringLiteral("Kilm.navigator.currentPage")).value<QObject *>());
}

bool navigatorBusy(ProgramWindow &program)
{
    return program.evaluate(QStringLiteral("Kilm.navigator.busy")).toBool();
}

kestalunid::devserver::ServerOptions withHooks()
{
    kestalunid::devserver::ServerOptions options;
    options.testHooks = true;
    return options;
}

// A fresh local server and the program's window on a new profile, at the sign-in page.
struct FreshStart {
    DevServerHarness server{withHooks()};
    QTemporaryDir profile;
    std::unique_ptr<ProgramWindow> program;

    bool open()
    {
        if (!server.start())
            return false;
        program = std::make_unique<ProgramWindow>(server.apiBase(), profile.path());
        return program->root && QTest::qWaitFor([this] { return program->item(QStringLiteral("AuthPage")) != nullptr; }, 30000);
    }
};

// The profile of the user whose token this is, as the server keeps it.
Json serverProfile(DevServerHarness &server, const QString &token)
{
    return server.call("GET", QStringLiteral("/users/me"), nullptr, token).body;
}

// A new device's QR login as the server starts it: {"id", "secret", "qrValue", …}.
Json startNewDeviceLogin(DevServerHarness &server)
{
    Json device = Json::object();
    device["name"] = "Kestalunid windows";
    device["platform"] = "windows";
    Json body = Json::object();
    body["device"] = device;
    return server.call("POST", QStringLiteral("/auth/qr/start"), body).body;
}

bool newDeviceApproved(DevServerHarness &server, const Json &login)
{
    Json pair = Json::object();
    pair["id"] = login["id"];
    pair["secret"] = login["secret"];
    const Reply claimed = server.call("POST", QStringLiteral("/auth/qr/claim"), pair);
    return claimed.status == 200 && claimed.body.value("approved", false);
}

// A small PNG picture.
QByteArray picturePng()
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(0x20, 0xA0, 0x60));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestOnboardingWindow : public QObject {
    Q_OBJECT

    // Leaves the top page the way the row names.
    void leave(ProgramWindow &program, QQuickItem *page, const QString &how)
    {
        if (how == QLatin1String("back button")) {
            QQuickItem *back = findVisibleItem(page, QStringLiteral("backButton"));
            QVERIFY(back);
            // the left part of the button, where the edge of the page lies
            program.clickAt(back, QPointF(back->width() / 6, back->height() / 2));
        } else if (how == QLatin1String("Escape")) {
            program.key(Qt::Key_Escape);
        } else {
            program.key(Qt::Key_Left, Qt::AltModifier);
        }
    }

private Q_SLOTS:
    // Leaving an opened page destroys it and shows the page below drawn and working, and the
    // next opened page is drawn too.
    void leavingAPageShowsThePageBelow_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("how");
        for (const QString &how : {QStringLiteral("back button"), QStringLiteral("Escape"), QStringLiteral("Alt+Left")}) {
            QTest::addRow("QR page, %s", qPrintable(how)) << "quickLoginButton" << "QuickLoginPage" << how;
            QTest::addRow("registration, %s", qPrintable(how)) << "modeLink" << "AuthPage" << how;
        }
    }
    void leavingAPageShowsThePageBelow()
    {
        QFETCH(QString, opener);
        QFETCH(QString, page);
        QFETCH(QString, how);
        FreshStart start;
        QVERIFY(start.open());
        DevServerHarness &server = start.server;
        ProgramWindow &program = *start.program;
        QQuickItem *home = program.item("AuthPage");

        for (int round = 0; round < 2; ++round) {
            program.click(program.item(opener));
            QTRY_VERIFY(topPage(program) && topPage(program) != home);
            QPointer<QQuickItem> opened = topPage(program);
            QCOMPARE(opened->objectName(), page);
            QTRY_VERIFY(drawnInWindow(opened) && !navigatorBusy(program));
            if (page == QLatin1String("QuickLoginPage"))
                QTRY_VERIFY_WITH_TIMEOUT(program.item("qrCode"), 20000);

            leave(program, opened, how);
            QTRY_VERIFY(opened.isNull());
            QTRY_VERIFY(!navigatorBusy(program));
            QVERIFY(drawnInWindow(home));
        }
        // the page below takes typing again
        program.type(inputOf(program.item("emailField")), QStringLiteral("ab"));
        QCOMPARE(program.item("emailField")->property("text").toString(), QStringLiteral("ab"));

        if (page == QLatin1String("QuickLoginPage")) {
            // nothing claims the login any more
            const qsizetype claims = requestsTo(server, "/api/v1/auth/qr/claim").size();
            QTest::qWait(2600);
            QCOMPARE(requestsTo(server, "/api/v1/auth/qr/claim").size(), claims);
        }
    }

    // Signing in from the registration page opened above the sign-in page ends on the next
    // screen, drawn and not dimmed; the opened page is gone.
    void signingInFromAnOpenedPageShowsTheNextScreen()
    {
        FreshStart start;
        QVERIFY(start.open());
        DevServerHarness &server = start.server;
        ProgramWindow &program = *start.program;
        QQuickItem *home = program.item("AuthPage");
        program.click(program.item("modeLink"));
        QTRY_VERIFY(topPage(program) && topPage(program) != home);
        QPointer<QQuickItem> opened = topPage(program);
        QTRY_VERIFY(drawnInWindow(opened));

        program.type(inputOf(findVisibleItem(opened, QStringLiteral("emailField"))), QStringLiteral("nina@example.ru"));
        program.key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(findVisibleItem(opened, QStringLiteral("codeInput")), 20000);
        program.type(findVisibleItem(opened, QStringLiteral("codeInput")), server.codeFor(QStringLiteral("nina@example.ru")));
        program.key(Qt::Key_Return);

        QTRY_VERIFY_WITH_TIMEOUT(program.item("RegistrationPage"), 20000);
        QTRY_VERIFY(drawnInWindow(program.item("RegistrationPage")));
        QTRY_VERIFY(opened.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(program.messengerSettled(), 30000);
    }

    // The other device approves the code on screen: the window leaves the waiting page for
    // the home, and the QR page is gone.
    void approvedQrLoginLeavesTheWaitingPage()
    {
        FreshStart start;
        QVERIFY(start.open());
        DevServerHarness &server = start.server;
        ProgramWindow &program = *start.program;
        const SignedIn other = server.signIn(QStringLiteral("boris@example.ru"), QStringLiteral("boris"));
        program.click(program.item("quickLoginButton"));
        QTRY_VERIFY_WITH_TIMEOUT(program.item("qrCode"), 20000);
        QPointer<QQuickItem> waiting = program.item("QuickLoginPage");

        const QUrl payload(program.item("qrCode")->property("value").toString());
        const QUrlQuery query(payload);
        Json ids = Json::object();
        ids["id"] = query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded).toStdString();
        ids["secret"] = query.queryItemValue(QStringLiteral("secret"), QUrl::FullyDecoded).toStdString();
        const Reply inspected = server.call("POST", QStringLiteral("/auth/qr/inspect"), ids, other.accessToken);
        QCOMPARE(inspected.status, 200);
        QCOMPARE(QString::fromStdString(inspected.body.value("platform", std::string())), QStringLiteral("linux"));
        QCOMPARE(server.call("POST", QStringLiteral("/auth/qr/approve"), ids, other.accessToken).status, 200);

        QTRY_VERIFY_WITH_TIMEOUT(program.item("HomeShell"), 20000);
        QTRY_VERIFY(drawnInWindow(program.item("HomeShell")));
        QTRY_VERIFY(waiting.isNull());
        QVERIFY(!program.item("waitingLine"));
        QTRY_VERIFY_WITH_TIMEOUT(program.messengerSettled(), 30000);
    }

    // A new user with the keyboard alone: the address and the code with Enter, the profile
    // with Tab and Space, the QR page opened with Enter and left with Escape, and sign-out
    // from the settings through its dialog (Escape keeps the user, Enter confirms).
    void keyboardAloneSignsUpAndOut()
    {
        FreshStart start;
        QVERIFY(start.open());
        DevServerHarness &server = start.server;
        ProgramWindow &program = *start.program;
        const QString email = QStringLiteral("lena@example.ru");

        // the first field has the keyboard as the screen opens
        QTRY_VERIFY(program.hasKeyboard(inputOf(program.item("emailField"))));
        // the QR page: Enter on its button opens it, Escape closes it, the field has the keyboard again
        QVERIFY(program.tabTo(program.item("quickLoginButton")));
        program.key(Qt::Key_Return);
        QTRY_VERIFY(program.item("QuickLoginPage"));
        QPointer<QQuickItem> qr = program.item("QuickLoginPage");
        program.key(Qt::Key_Escape);
        QTRY_VERIFY(qr.isNull());
        QTRY_VERIFY(program.hasKeyboard(inputOf(program.item("emailField"))));

        program.typeText(email);
        program.key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(program.item("codeInput"), 20000);
        QTRY_VERIFY(program.hasKeyboard(program.item("codeInput")));
        program.typeText(server.codeFor(email));
        program.key(Qt::Key_Return);

        QTRY_VERIFY_WITH_TIMEOUT(program.item("RegistrationPage"), 20000);
        QTRY_VERIFY(program.hasKeyboard(inputOf(program.item("firstNameField"))));
        program.typeText(QStringLiteral("Lena"));
        QVERIFY(program.tabTo(inputOf(program.item("usernameField"))));
        program.typeText(QStringLiteral("lena_k"));
        QVERIFY(program.tabTo(program.item("createAccountButton")));
        program.key(Qt::Key_Space);

        QTRY_VERIFY_WITH_TIMEOUT(program.item("HomeShell"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(program.messengerSettled(), 30000);
        // the settings section through its tab
        QVERIFY(program.tabTo(program.item("tab_3")));
        program.key(Qt::Key_Return);
        QTRY_VERIFY(program.item("settingsUsername"));
        QCOMPARE(program.item("settingsUsername")->property("text").toString(), QStringLiteral("@lena_k"));

        // sign-out asks first: Escape keeps the user signed in
        QVERIFY(program.tabTo(program.item("logoutRow")));
        program.key(Qt::Key_Return);
        QTRY_VERIFY(program.item("kilmDialogLayer"));
        QCOMPARE(program.item("kilmDialogLayer")->property("title").toString(), QStringLiteral("Выйти из аккаунта?"));
        program.key(Qt::Key_Escape);
        QTRY_VERIFY(!program.item("kilmDialogLayer"));
        QVERIFY(program.item("HomeShell"));
        QTRY_VERIFY(program.hasKeyboard(program.item("logoutRow")));
        program.key(Qt::Key_Return);
        QTRY_VERIFY(program.item("kilmDialogLayer"));
        program.key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(program.item("AuthPage"), 20000);
        QCOMPARE(program.evaluate(QStringLiteral("Program.session.signedIn")).toBool(), false);
        QTRY_VERIFY(program.hasKeyboard(inputOf(program.item("emailField"))));
    }

    // A registered user with the keyboard alone: signs in, edits the profile (Escape leaves
    // without saving; Space on "Сохранить" saves, the photo chooser opens with Space and
    // closes with Escape) and approves a new device on the device page (Escape in the
    // confirmation declines, Tab and Space on "Разрешить" approve; Escape leaves the page).
    void keyboardAloneEditsTheProfileAndApprovesADevice()
    {
        FreshStart start;
        QVERIFY(start.open());
        DevServerHarness &server = start.server;
        ProgramWindow &program = *start.program;
        const QString email = QStringLiteral("mira@example.ru");
        const SignedIn user = server.signIn(email, QStringLiteral("mira"));
        const Json before = serverProfile(server, user.accessToken);

        QTRY_VERIFY(program.hasKeyboard(inputOf(program.item("emailField"))));
        program.typeText(email);
        program.key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(program.item("codeInput"), 20000);
        QTRY_VERIFY(program.hasKeyboard(program.item("codeInput")));
        program.typeText(server.codeFor(email));
        program.key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(program.item("HomeShell"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(program.messengerSettled(), 30000);
        // the profile page: the settings tab, then its "Профиль" row
        QVERIFY(program.tabTo(program.item("tab_3")));
        program.key(Qt::Key_Return);
        QTRY_VERIFY(program.item("profileRow"));
        QVERIFY(program.tabTo(program.item("profileRow")));
        program.key(Qt::Key_Return);
        QTRY_VERIFY(program.item("ProfilePage"));

        // Enter on "Редактировать профиль" opens the editor with the keyboard in the name;
        // Escape leaves it and nothing is saved.
        QQuickItem *editButton = program.itemByAccessibleName(QStringLiteral("Редактировать профиль"),
                                                              program.item("ProfilePage"));
        QVERIFY(editButton);
        QVERIFY(program.tabTo(editButton));
        program.key(Qt::Key_Return);
        QTRY_VERIFY(program.item("EditProfile"));
        QPointer<QQuickItem> editor = program.item("EditProfile");
        QTRY_VERIFY(program.hasKeyboard(inputOf(findVisibleItem(editor, QStringLiteral("nameInput")))));
        program.key(Qt::Key_A, Qt::ControlModifier);
        program.typeText(QStringLiteral("Черновик"));
        program.key(Qt::Key_Escape);
        QTRY_VERIFY(editor.isNull());
        QVERIFY(serverProfile(server, user.accessToken) == before);

        QVERIFY(program.tabTo(editButton));
        program.key(Qt::Key_Space);
        QTRY_VERIFY(program.item("EditProfile"));
        editor = program.item("EditProfile");
        QTRY_VERIFY(program.hasKeyboard(inputOf(findVisibleItem(editor, QStringLiteral("nameInput")))));
        program.key(Qt::Key_A, Qt::ControlModifier);
        program.typeText(QStringLiteral("Мира Светлова"));
        QVERIFY(program.tabTo(inputOf(findVisibleItem(editor, QStringLiteral("bioInput")))));
        program.typeText(QStringLiteral("Люблю горы"));
        // the photo: Space opens the choice of source, Escape closes it without a choice
        QVERIFY(program.tabTo(findVisibleItem(editor, QStringLiteral("avatarButton"))));
        program.key(Qt::Key_Space);
        QTRY_VERIFY(program.item("mediaSourceSheet"));
        program.key(Qt::Key_Escape);
        QTRY_VERIFY(!program.item("mediaSourceSheet"));
        QVERIFY(program.tabTo(findVisibleItem(editor, QStringLiteral("saveButton"))));
        program.key(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(editor.isNull(), 20000);
        const Json saved = serverProfile(server, user.accessToken);
        QCOMPARE(QString::fromStdString(saved.value("displayName", std::string())), QStringLiteral("Мира Светлова"));
        QCOMPARE(QString::fromStdString(saved.value("bio", std::string())), QStringLiteral("Люблю горы"));
        QCOMPARE(QString::fromStdString(saved.value("username", std::string())), QStringLiteral("mira"));
        QVERIFY(saved.value("avatarUrl", Json()) == before.value("avatarUrl", Json()));
        QTRY_COMPARE(program.item("profileName")->property("text").toString(), QStringLiteral("Мира Светлова"));

        // Escape closes the profile; "Устройства" of the settings with Enter opens the devices
        // topic, and its "Авторизовать устройство" the device page, the keyboard on its way back.
        QPointer<QQuickItem> profilePage = program.item("ProfilePage");
        program.key(Qt::Key_Escape);
        QTRY_VERIFY(profilePage.isNull());
        const Json login = startNewDeviceLogin(server);
        QVERIFY(login.contains("qrValue"));
        QVERIFY(program.tabTo(program.item("settingsRow-devices")));
        program.key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(program.item("authorizeDeviceRow"), 20000);
        QVERIFY(program.tabTo(program.item("authorizeDeviceRow")));
        program.key(Qt::Key_Return);
        QTRY_VERIFY(program.item("AuthorizeDevicePage"));
        QPointer<QQuickItem> devices = program.item("AuthorizeDevicePage");
        QTRY_VERIFY(program.hasKeyboard(findVisibleItem(devices, QStringLiteral("backButton"))));
        QObject *scanner = devices->property("scanner").value<QObject *>();
        QVERIFY(scanner);
        const QStringList capture{QString::fromStdString(login["qrValue"].get<std::string>())};

        // Escape in the confirmation declines: the device waits, the page scans again.
        QMetaObject::invokeMethod(scanner, "detected", Q_ARG(QStringList, capture));
        QTRY_VERIFY_WITH_TIMEOUT(program.item("kilmDialogLayer"), 20000);
        QCOMPARE(program.item("kilmDialogLayer")->property("title").toString(), QStringLiteral("Разрешить вход?"));
        program.key(Qt::Key_Escape);
        QTRY_VERIFY(!program.item("kilmDialogLayer"));
        QTRY_VERIFY(!scanner->property("processing").toBool());
        QVERIFY(!newDeviceApproved(server, login));
        QVERIFY(!devices.isNull());

        // Tab reaches "Разрешить", Space approves; the page closes.
        QMetaObject::invokeMethod(scanner, "detected", Q_ARG(QStringList, capture));
        QTRY_VERIFY_WITH_TIMEOUT(program.item("kilmDialogLayer"), 20000);
        QQuickItem *allow = program.itemByAccessibleName(QStringLiteral("Разрешить"), program.item("kilmDialogLayer"));
        QVERIFY(allow);
        QVERIFY(program.tabTo(allow, 4));
        program.key(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(devices.isNull(), 20000);
        QVERIFY(newDeviceApproved(server, login));

        // opened again, Escape leaves the page, and again the devices topic
        QTRY_VERIFY(program.item("authorizeDeviceRow"));
        QVERIFY(program.tabTo(program.item("authorizeDeviceRow")));
        program.key(Qt::Key_Return);
        QTRY_VERIFY(program.item("AuthorizeDevicePage"));
        devices = program.item("AuthorizeDevicePage");
        program.key(Qt::Key_Escape);
        QTRY_VERIFY(devices.isNull());
        QPointer<QQuickItem> topic = program.item("SettingsDetail");
        QVERIFY(topic);
        program.key(Qt::Key_Escape);
        QTRY_VERIFY(topic.isNull());
        QVERIFY(program.item("SettingsSection"));
    }

    // A profile photo on the API's origin is fetched with the bearer token and shown.
    void profilePhotoIsFetchedWithTheToken()
    {
        FreshStart start;
        QVERIFY(start.open());
        DevServerHarness &server = start.server;
        ProgramWindow &program = *start.program;
        const SignedIn user = server.signIn(QStringLiteral("vera@example.ru"), QStringLiteral("vera"));
        const QByteArray boundary = "kestalunidtestboundary";
        QByteArray form = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"me.png\"\r\n"
                          "Content-Type: image/png\r\n\r\n" + picturePng() + "\r\n--" + boundary + "--\r\n";
        const Reply uploaded = server.callRaw("POST", QStringLiteral("/uploads"), form, user.accessToken,
                                              "multipart/form-data; boundary=" + boundary);
        QCOMPARE(uploaded.status, 201);
        Json patch = Json::object();
        patch["avatarUrl"] = uploaded.body["url"];
        QCOMPARE(server.call("PATCH", QStringLiteral("/users/me"), patch, user.accessToken).status, 200);

        program.type(inputOf(program.item("emailField")), QStringLiteral("vera@example.ru"));
        program.key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(program.item("codeInput"), 20000);
        program.type(program.item("codeInput"), server.codeFor(QStringLiteral("vera@example.ru")));
        program.key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(program.item("HomeShell"), 20000);
        program.click(program.item("tab_3"));
        QTRY_VERIFY(program.item("settingsAvatar"));

        QQuickItem *avatar = program.item("settingsAvatar");
        QVERIFY(avatar);
        QTRY_VERIFY_WITH_TIMEOUT(avatar->property("showsPicture").toBool(), 20000);
        const QString path = "/api/v1/uploads/" + QString::fromStdString(uploaded.body.value("id", std::string()));
        const QList<Json> fetches = requestsTo(server, path.toStdString());
        QVERIFY(!fetches.isEmpty());
        for (const Json &fetch : fetches)
            QVERIFY(fetch.value("authorized", false));
        QTRY_VERIFY_WITH_TIMEOUT(program.messengerSettled(), 30000);
    }
};

QTEST_MAIN(TestOnboardingWindow)
#include "test_onboarding_window.moc"
