// QR device login end to end against the local server over real TLS: the new device shows
// its code on the real QuickLoginPage (offscreen), the test reads the rendered picture with
// ZXing as a camera would, the signed-in device's AuthorizeDevicePage inspects, confirms and
// approves it, and the new device signs in without e-mail. Also which claim answers count as
// an approval.

#include "core/app_state.h"
#include "devserver/devserver_harness.h"
#include "frame/root/operations.h"
#include "onboarding/device_login/qr_code_reader.h"
#include "onboarding/device_login/qr_login_claim.h"
#include "onboarding/device_login/qr_login_flow.h"
#include "support/memory_stores.h"
#include "support/script_server.h"
#include "support/test_runtime.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kestalunid;
using namespace kestalunid::testing;

namespace {

// Runs login by a shown code from both ends, against a local server or a scripted one, and checks
// what the client shows, sends and stores. makeClient builds an AppState over memory stores with
// its Operations, and open puts a QML page holding those Operations into an offscreen window. Some
// tests skip the pages and drive the polling flow or a single claim directly. The approving client
// has to be signed in before its page is used, because the new device becomes that client's user.
// Answers, polls and rendering arrive through the event loop, so later states are waited for with
// the QTRY macros.
struct Client {
    // Shared with the AppState, so a test can look into the same store afterwards, as it does for
    // the refresh token.
    std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::unique_ptr<AppState> state;
    // Built over *state, hence declared after it: members are destroyed in reverse order, so the
    // operations go before the state they refer to.
    std::unique_ptr<frame::Operations> operations;
};

// A screen of the module in its own offscreen window, with the client's operations.
struct Screen {
    std::unique_ptr<QQuickView> view;
    // Null when the component could not be built or is no QQuickItem. Otherwise the view's content
    // item owns it, unless a test deletes it first.
    QQuickItem *page = nullptr;
};

// The server's answer to "/auth/qr/start": the login session qr_<n> with the secret s<n>.
ScriptedResponse startAnswer(int n)
{
    const QByteArray id = "qr_" + QByteArray::number(n);
    const QByteArray secret = "s" + QByteArray::number(n);
    return ScriptedResponse::json(200, "{\"id\":\"" + id + "\",\"secret\":\"" + secret
                                           + "\",\"qrValue\":\"kestalunid://device-login?id=" + id + "&secret=" + secret + "\"}");
}

// Searches depth first and returns the first match. It follows childItems, the visual tree,
// because an item's QObject parent may be a different object and findChild could miss it.
QQuickItem *findByName(QQuickItem *item, const QString &name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findByName(child, name))
            return found;
    return nullptr;
}

} // namespace

// One instance serves all the slots, so the engine and the folder outlive a single test, while
// servers and clients are made anew in each.
class TestQrLogin : public QObject {
    Q_OBJECT
    QQmlEngine engine;
    QTemporaryDir supportDir; // the program's own folder of both clients

    // Each call makes new memory stores, so two clients share no tokens even though they get the
    // same support folder.
    Client makeClient(const QString &apiBase)
    {
        Client client;
        client.state = std::make_unique<AppState>(AppConfig{apiBase}, PlatformServices{client.store, client.prefs});
        client.operations = std::make_unique<frame::Operations>(*client.state, supportDir.path());
        return client;
    }

    // The page receives a raw pointer to the client's operations, so the client must outlive the
    // screen. Callers get this by declaring the client first.
    Screen open(const QString &type, Client &client)
    {
        Screen screen;
        // The view borrows the shared engine, which already knows the import path, instead of
        // creating its own.
        screen.view = std::make_unique<QQuickView>(&engine, nullptr);
        screen.view->resize(800, 720);
        QQmlComponent component(&engine);
        // For "QuickLoginPage" this compiles two imports followed by "QuickLoginPage {}", so a
        // page type can be opened without a QML file for each test.
        component.setData("import QtQuick\nimport Kestalunid\n" + type.toUtf8() + " {}\n", QUrl());
        // Initial properties are set before the page completes, so its start-up code already finds
        // the operations. The size is given here because the view did not load the page itself and
        // will not resize it.
        QObject *object = component.createWithInitialProperties(
            {{QStringLiteral("operations"), QVariant::fromValue<QObject *>(client.operations.get())},
             {QStringLiteral("width"), 800},
             {QStringLiteral("height"), 720}});
        // A broken page is reported with its QML errors and not treated as fatal here; the
        // caller's QVERIFY on page stops the test.
        if (!object)
            qWarning() << component.errors();
        screen.page = qobject_cast<QQuickItem *>(object);
        if (screen.page) {
            // Two different parents are needed: the parent item makes the page part of the
            // window's scene, the QObject parent makes the view delete it.
            screen.page->setParentItem(screen.view->contentItem());
            screen.page->setParent(screen.view->contentItem());
        }
        screen.view->show();
        return screen;
    }

private Q_SLOTS:
    // Qt Test calls this before the other slots, and the import in open cannot be resolved without
    // the path.
    void initTestCase() { engine.addImportPath(QStringLiteral(KESTALUNID_DATA_DIR)); }

    void newDeviceSignsInByScannedCode()
    {
        devserver::ServerOptions options;
        options.testHooks = true;
        DevServerHarness harness(options);
        QVERIFY(harness.start());

        // B: signed in and registered, by e-mail code.
        Client b = makeClient(harness.apiBase());
        await(b.state->initialize());
        Json codeRequest = Json::object();
        codeRequest["email"] = "boris@example.ru";
        // The code has to be requested first, since verify below passes on the one the server
        // issued for this address.
        await(b.state->request(QStringLiteral("POST"), QStringLiteral("/auth/email/request-code"), codeRequest));
        await(b.state->verify(QStringLiteral("boris@example.ru"), harness.codeFor(QStringLiteral("boris@example.ru"))));
        // Saving the profile matters for the end of the test: A signs in as this same user and
        // must then not be asked for one.
        await(b.state->saveProfile(QStringLiteral("Борис"), QStringLiteral("boris"), QString(), std::nullopt, false));
        QVERIFY(b.state->signedIn());

        // A: a fresh start with nothing stored.
        Client a = makeClient(harness.apiBase());
        await(a.state->initialize());
        QVERIFY(!a.state->signedIn());

        Screen quick = open(QStringLiteral("QuickLoginPage"), a);
        QVERIFY(quick.page);
        QQuickItem *code = findByName(quick.page, QStringLiteral("qrCode"));
        QVERIFY(code);
        // The item is found at once, but it has a code to show only after the server has answered.
        // The limits here are in milliseconds and end the wait only when nothing happens.
        QTRY_VERIFY_WITH_TIMEOUT(code->isVisible(), 20000);

        // The picture on screen, read as a camera would read it.
        QStringList scanned;
        // Visible does not yet mean painted, so a new picture is grabbed on each try until exactly
        // one code is read. The assignment keeps that last result for the scanner below.
        QTRY_VERIFY_WITH_TIMEOUT((scanned = onboarding::readQrCodes(quick.view->grabWindow())).size() == 1, 20000);
        QVERIFY(scanned.first().startsWith(QStringLiteral("kestalunid://device-login?")));

        Screen authorize = open(QStringLiteral("AuthorizeDevicePage"), b);
        QVERIFY(authorize.page);
        QObject *scanner = authorize.page->property("scanner").value<QObject *>();
        QVERIFY(scanner);
        // Stands in for the camera by handing over the decoded texts. The call is direct within
        // one thread, so "processing" can be checked on the next line without waiting.
        QMetaObject::invokeMethod(scanner, "detected", Q_ARG(QStringList, scanned));
        QVERIFY(scanner->property("processing").toBool());

        // The confirmation names the new device; "Разрешить" approves.
        QQuickItem *dialog = nullptr;
        // Searched from the window's content, not from the page, so a dialog layer placed beside
        // the page is found too. It is waited for because the code is first looked up on the
        // server.
        QTRY_VERIFY_WITH_TIMEOUT((dialog = findByName(authorize.view->contentItem(), QStringLiteral("kilmDialogLayer"))), 20000);
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("Разрешить вход?"));
        // arg fills every %1 with the platform name. Only the beginning is compared, which leaves
        // the wording after the blank line free.
        QVERIFY(dialog->property("message").toString().startsWith(
            QStringLiteral("Устройство: Kestalunid %1\nПлатформа: %1\n\n").arg(onboarding::devicePlatform())));
        // The value travels as a QVariant because that is how untyped parameters of QML functions
        // appear to C++.
        QMetaObject::invokeMethod(dialog, "close", Q_ARG(QVariant, true));

        // A's next poll finds the approval and signs in as B's user, without e-mail.
        QTRY_VERIFY_WITH_TIMEOUT(!quick.page->property("polling").toBool(), 30000);
        // A failure would end the polling as well, so the sign-in, the user and the empty error
        // text are each checked.
        QVERIFY(a.state->signedIn());
        QCOMPARE(a.state->currentUserId(), b.state->currentUserId());
        QVERIFY(!a.state->needsProfile());
        QVERIFY(!a.store->entries.value(QStringLiteral("refreshToken")).isEmpty());
        QVERIFY(quick.page->property("error").toString().isEmpty());

        // The used code cannot be approved again.
        QMetaObject::invokeMethod(scanner, "resume");
        // The same texts are scanned again. The refusal has to come back as an error text with
        // "processing" cleared, or the scanner would stay busy.
        QMetaObject::invokeMethod(scanner, "detected", Q_ARG(QStringList, scanned));
        QTRY_COMPARE_WITH_TIMEOUT(scanner->property("error").toString(), QStringLiteral("QR-код устарел. Создайте новый."), 20000);
        QVERIFY(!scanner->property("processing").toBool());
        // Deleting a page takes it out of its parent's children, so the view does not delete it a
        // second time.
        delete authorize.page;
        delete quick.page;
    }

    // The server hands out an approved login once: leaving the screen while that claim runs
    // must not lose it.
    void approvedClaimSignsInAfterTheScreenHasGone()
    {
        ScriptServer server;
        QVERIFY(server.start());
        server.trustInThisProcess();
        // The delay keeps the claim unanswered long enough for the screen to be deleted in the
        // meantime.
        server.enqueue("POST", "/api/v1/auth/qr/claim",
                       ScriptedResponse::json(200, R"({"approved":true,"accessToken":"A","refreshToken":"R"})").delayed(200));
        server.on("GET", "/api/v1/users/me", [](const RecordedRequest &) {
            return ScriptedResponse::json(200, R"({"id":"u7","displayName":"Вера"})");
        });
        Client client = makeClient(server.apiBase());
        // A bare QObject is enough to play the page here: the claim needs it as an owner whose end
        // can be observed.
        auto *screen = new QObject;
        QObject *pending = client.operations->claimQrLogin(screen, QStringLiteral("qr_1"), QStringLiteral("s1"));
        QVERIFY(pending);
        delete screen; // the page is closed while the claim waits for the server
        // The user id comes from the /users/me answer, one request after the claim, so reaching
        // "u7" shows that the whole sign-in ran without the screen.
        QTRY_COMPARE_WITH_TIMEOUT(client.state->currentUserId(), QStringLiteral("u7"), 20000);
        QVERIFY(client.state->signedIn());
        QCOMPARE(client.store->entries.value(QStringLiteral("refreshToken")), QStringLiteral("R"));
    }

    // The flow behind the QR page, with the client's operations against a scripted server:
    // it announces this device, shows the code, polls until the approval and signs in.
    void flowPollsUntilApprovedAndSignsIn()
    {
        ScriptServer server;
        QVERIFY(server.start());
        server.trustInThisProcess();
        server.enqueue("POST", "/api/v1/auth/qr/start", startAnswer(1));
        // The first answer means "not yet", so the flow has to ask a second time by itself to
        // reach the approval queued next.
        server.enqueue("POST", "/api/v1/auth/qr/claim", ScriptedResponse::json(200, R"({"approved":false})"));
        server.enqueue("POST", "/api/v1/auth/qr/claim",
                       ScriptedResponse::json(200, R"({"approved":true,"accessToken":"A","refreshToken":"R"})"));
        server.on("GET", "/api/v1/users/me", [](const RecordedRequest &) {
            return ScriptedResponse::json(200, R"({"id":"u3","displayName":"Ида","username":"ida"})");
        });
        Client client = makeClient(server.apiBase());
        onboarding::QrLoginFlow flow;
        // Connected before setOperations, which sets the flow going: this test never calls start.
        // The interval is set beforehand too, so it holds from the first poll.
        QSignalSpy signedIn(&flow, &onboarding::QrLoginFlow::signedIn);
        flow.setPollInterval(20);
        QCOMPARE(flow.pollInterval(), 20);
        flow.setOperations(client.operations.get());
        QTRY_COMPARE_WITH_TIMEOUT(flow.qrValue(), QStringLiteral("kestalunid://device-login?id=qr_1&secret=s1"), 20000);
        QVERIFY(flow.polling());
        QTRY_COMPARE_WITH_TIMEOUT(signedIn.size(), 1, 20000);
        QVERIFY(!flow.polling());
        QVERIFY(flow.error().isEmpty());
        QCOMPARE(client.state->currentUserId(), QStringLiteral("u3"));

        const auto starts = server.requestsTo("POST", "/api/v1/auth/qr/start");
        // Two polls but one start: polling keeps using the session it was given.
        QCOMPARE(starts.size(), 1);
        const QByteArray device = "{\"device\":{\"name\":\"Kestalunid " + onboarding::devicePlatform().toUtf8()
            + "\",\"platform\":\"" + onboarding::devicePlatform().toUtf8() + "\"}}";
        // Compared byte for byte, so the order of the fields counts as well as their values.
        QCOMPARE(starts.first().body, device);
        const auto claims = server.requestsTo("POST", "/api/v1/auth/qr/claim");
        QCOMPARE(claims.size(), 2);
        for (const auto &claim : claims)
            QCOMPARE(claim.body, QByteArray(R"({"id":"qr_1","secret":"s1"})"));
    }

    // A failed claim stops the polling and shows its text; a new code polls again, and a
    // failure of the replaced code is not shown.
    void flowFailureStopsPollingUntilANewCode()
    {
        ScriptServer server;
        QVERIFY(server.start());
        server.trustInThisProcess();
        server.enqueue("POST", "/api/v1/auth/qr/start", startAnswer(1));
        // This queued answer is used up by the first claim. Later claims fall to the standing
        // handler below, which says "not yet" for as long as the flow asks.
        server.enqueue("POST", "/api/v1/auth/qr/claim",
                       ScriptedResponse::json(404, R"({"message":"Вход по QR-коду не найден. Создайте новый QR-код."})"));
        server.enqueue("POST", "/api/v1/auth/qr/start", startAnswer(2));
        server.on("POST", "/api/v1/auth/qr/claim", [](const RecordedRequest &) {
            return ScriptedResponse::json(200, R"({"approved":false})");
        });
        Client client = makeClient(server.apiBase());
        onboarding::QrLoginFlow flow;
        flow.setPollInterval(20);
        flow.setOperations(client.operations.get());
        QTRY_VERIFY_WITH_TIMEOUT(!flow.error().isEmpty(), 20000);
        QVERIFY(!flow.polling());
        QVERIFY(!flow.claimInFlight());
        // The old code stays in place after the failure; it is cleared by the next start.
        QCOMPARE(flow.qrValue(), QStringLiteral("kestalunid://device-login?id=qr_1&secret=s1"));
        QCOMPARE(server.requestsTo("POST", "/api/v1/auth/qr/claim").size(), 1);

        flow.start();
        // No event loop runs between start and these two checks, so the old error and code must be
        // cleared inside the call and not when the new answer arrives.
        QVERIFY(flow.error().isEmpty());
        QVERIFY(flow.qrValue().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(flow.qrValue(), QStringLiteral("kestalunid://device-login?id=qr_2&secret=s2"), 20000);
        // One claim belongs to the first code, so three in total prove at least two polls for the
        // second, which means polling really repeats.
        QTRY_VERIFY_WITH_TIMEOUT(server.requestsTo("POST", "/api/v1/auth/qr/claim").size() >= 3, 20000);
        QVERIFY(flow.polling());
        QCOMPARE(server.requestsTo("POST", "/api/v1/auth/qr/claim").last().body, QByteArray(R"({"id":"qr_2","secret":"s2"})"));
        QVERIFY(flow.error().isEmpty());
    }

    // Only an "approved" of exactly true signs in; everything else means "not yet".
    void claimAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("signsIn");
        QTest::newRow("false") << QByteArray(R"({"approved":false})") << false;
        QTest::newRow("missing") << QByteArray(R"({})") << false;
        // This row and the next carry valid tokens, so the type of "approved" alone holds the
        // sign-in back. A loose conversion would accept "true" or 1.
        QTest::newRow("text") << QByteArray(R"({"approved":"true","accessToken":"A","refreshToken":"R"})") << false;
        QTest::newRow("number") << QByteArray(R"({"approved":1,"accessToken":"A","refreshToken":"R"})") << false;
        QTest::newRow("not an object") << QByteArray(R"([true])") << false;
        QTest::newRow("true") << QByteArray(R"({"approved":true,"accessToken":"A","refreshToken":"R"})") << true;
    }
    void claimAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, signsIn);
        ScriptServer server;
        QVERIFY(server.start());
        server.trustInThisProcess();
        server.enqueue("POST", "/api/v1/auth/qr/claim", ScriptedResponse::json(200, answer));
        server.on("GET", "/api/v1/users/me", [](const RecordedRequest &) {
            return ScriptedResponse::json(200, R"({"id":"u1","displayName":"Анна"})");
        });
        Client client = makeClient(server.apiBase());
        // The plus sign must reach the server unchanged in the JSON body; form encoding would turn
        // it into a blank or %2B.
        const bool result = await(onboarding::claimQrLogin(*client.state, QStringLiteral("qr_1"), QStringLiteral("s+1")));
        QCOMPARE(result, signsIn);
        QCOMPARE(client.state->signedIn(), signsIn);
        const auto claims = server.requestsTo("POST", "/api/v1/auth/qr/claim");
        // A single claim asks once whatever the answer is. Repeating it is the flow's work.
        QCOMPARE(claims.size(), 1);
        QCOMPARE(claims.first().body, QByteArray(R"({"id":"qr_1","secret":"s+1"})"));
        // The user is fetched after an approval and not otherwise, so a refused answer leaves this
        // count at 0.
        QCOMPARE(server.requestsTo("GET", "/api/v1/users/me").size(), signsIn ? 1 : 0);
    }
};

int main(int argc, char **argv)
{
    // A platform chosen from outside is kept. The default must be set before QGuiApplication is
    // constructed, since the constructor loads the platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Made after the application because it holds a QML engine, and for the same reason destroyed
    // before it.
    TestQrLogin test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_qr_login.moc"
