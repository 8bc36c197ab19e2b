// A call in the program's real windows (offscreen) against the local server, two users driven as
// people would: Anna calls Boris from the chat's call menu, Boris's window rings and he accepts
// from the keyboard; both call screens connect and hear each other. Anna minimises her screen:
// the active-call banner shows, and returning through it connects again. Anna hangs up: both
// screens close, each exactly once, and the calls section lists the call. The microphone is a
// PulseAudio server's sine source, found as the default device like a real one.

#include "conversation/conversation_window_steps.h"
#include "support/pulse_server.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kestalunid::testing;

namespace {

// Test hooks, and a STUN server that nobody answers: the peers meet on this machine's own
// addresses.
kestalunid::devserver::ServerOptions callOptions()
{
    auto options = withHooks();
    options.iceServerUrls = {QStringLiteral("stun:127.0.0.1:3478")};
    return options;
}

struct Fixture {
    DevServerHarness server{callOptions()};
    QTemporaryDir annaProfile, borisProfile;
    SignedIn anna, boris;
    QString chat;

    bool start()
    {
        if (!server.start())
            return false;
        anna = server.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("anna"));
        boris = server.signIn(QStringLiteral("boris@example.ru"), QStringLiteral("boris"));
        chat = directChat(server, anna, boris.userId);
        return !chat.isEmpty();
    }

    Json callOnServer(const QString &callId)
    {
        for (const auto &call : server.call("GET", QStringLiteral("/calls"), nullptr, anna.accessToken).body)
            if (text(call, "id") == callId)
                return call;
        return Json::object();
    }
};

QQuickItem *callPage(ProgramWindow &program)
{
    return program.item(QStringLiteral("callSessionPage"));
}

QObject *callController(ProgramWindow &program)
{
    QQuickItem *page = callPage(program);
    return page ? qvariant_cast<QObject *>(page->property("controller")) : nullptr;
}

QString callStatus(ProgramWindow &program)
{
    QQuickItem *status = program.item(QStringLiteral("callStatus"));
    return status ? status->property("text").toString() : QString();
}

// Once answered the status line counts the call's time ("00:03").
bool connected(ProgramWindow &program)
{
    static const QRegularExpression elapsed(QStringLiteral("^\\d\\d:\\d\\d$"));
    return elapsed.match(callStatus(program)).hasMatch();
}

// Media of `from` arrives on this window's open call screen.
bool hears(ProgramWindow &program, const QString &from)
{
    QObject *controller = callController(program);
    return controller && controller->property("receivingFrom").toStringList().contains(from);
}

// The call screen is open and its opening has been drawn (the page route has come to rest).
bool callScreenSettled(ProgramWindow &program)
{
    return callPage(program) && !program.evaluate(QStringLiteral("Kilm.navigator.busy")).toBool();
}

} // namespace

class TestCallWindow : public QObject {
    Q_OBJECT

    PulseServer pulse;

private Q_SLOTS:
    void initTestCase()
    {
        // before anything looks at the audio devices
        QVERIFY2(pulse.start(), "pulseaudio could not start (run scripts/setup)");
    }

    void callAnswerMinimiseReturnAndHangUp()
    {
        Fixture f;
        QVERIFY(f.start());
        ProgramWindow anna(f.server.apiBase(), f.annaProfile.path());
        QVERIFY(signInThroughTheWindow(anna, f.server, QStringLiteral("anna@example.ru")));
        ProgramWindow boris(f.server.apiBase(), f.borisProfile.path());
        QVERIFY(signInThroughTheWindow(boris, f.server, QStringLiteral("boris@example.ru")));
        QVERIFY(!anna.item(QStringLiteral("activeCallBanner")));

        // Anna calls from the chat's call menu: her call screen opens and rings
        anna.view->requestActivate();
        QVERIFY(openChat(anna, f.chat));
        anna.click(anna.item(QStringLiteral("callButton")));
        QTRY_VERIFY(anna.item(QStringLiteral("callAudio")));
        QTest::qWait(250); // the menu has come in
        anna.click(anna.item(QStringLiteral("callAudio")));
        QTRY_VERIFY_WITH_TIMEOUT(callScreenSettled(anna), 10000);
        const QString callId = callController(anna)->property("callId").toString();
        QVERIFY(!callId.isEmpty());
        QCOMPARE(anna.item(QStringLiteral("callTitle"))->property("text").toString(), QStringLiteral("boris"));
        QCOMPARE(callStatus(anna), QStringLiteral("Вызов…"));
        QVERIFY(!anna.item(QStringLiteral("callCamera"))); // an audio call has no camera button
        QVERIFY(!anna.item(QStringLiteral("activeCallBanner"))); // the screen lies above it

        // Boris's window rings; he takes the call with the keyboard
        boris.view->requestActivate();
        QTRY_VERIFY_WITH_TIMEOUT(boris.item(QStringLiteral("incomingCallBanner")), 10000);
        QCOMPARE(boris.item(QStringLiteral("incomingCallTitle"))->property("text").toString(), QStringLiteral("anna"));
        QCOMPARE(boris.item(QStringLiteral("incomingCallKind"))->property("text").toString(), QStringLiteral("Входящий аудиозвонок"));
        QVERIFY(boris.itemByAccessibleName(QStringLiteral("Отклонить")));
        QVERIFY(boris.tabTo(boris.item(QStringLiteral("acceptCall")), 60));
        boris.key(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(callScreenSettled(boris), 10000);
        QTRY_VERIFY(!boris.item(QStringLiteral("incomingCallBanner")));
        QCOMPARE(callController(boris)->property("callId").toString(), callId);
        QTRY_VERIFY(boris.hasKeyboard(boris.item(QStringLiteral("callMicrophone"))));

        // both screens connect: the time runs and each hears the other
        QTRY_VERIFY_WITH_TIMEOUT(connected(anna) && connected(boris), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(hears(anna, f.boris.userId) && hears(boris, f.anna.userId), 20000);
        QSignalSpy borisDismissed(callController(boris), SIGNAL(dismissRequested()));
        QVERIFY(borisDismissed.isValid());

        // Anna minimises her screen: the call goes on and the active-call banner shows
        anna.view->requestActivate();
        anna.click(anna.item(QStringLiteral("callMinimise")));
        QTRY_VERIFY_WITH_TIMEOUT(!callPage(anna), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(anna.item(QStringLiteral("activeCallBanner")), 5000);
        QCOMPARE(anna.item(QStringLiteral("activeCallText"))->property("text").toString(), QStringLiteral("Идёт звонок · boris"));
        QVERIFY(anna.itemByAccessibleName(QStringLiteral("Завершить")));
        QCOMPARE(text(f.callOnServer(callId), "status"), QStringLiteral("active"));
        QTest::qWait(500);
        QVERIFY(callPage(boris)); // Boris's screen stays, connected
        QVERIFY(connected(boris));
        QCOMPARE(borisDismissed.count(), 0);

        // returning through the banner opens the screen again and connects again
        anna.click(anna.item(QStringLiteral("resumeCall")));
        QTRY_VERIFY_WITH_TIMEOUT(callScreenSettled(anna), 10000);
        QTRY_VERIFY(!anna.item(QStringLiteral("activeCallBanner")));
        QCOMPARE(callController(anna)->property("callId").toString(), callId);
        QTRY_VERIFY_WITH_TIMEOUT(hears(anna, f.boris.userId), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(hears(boris, f.anna.userId), 20000);
        QVERIFY(connected(anna));
        QVERIFY(connected(boris));

        // Anna hangs up: both screens close, each once; no banner is left
        QSignalSpy annaDismissed(callController(anna), SIGNAL(dismissRequested()));
        QVERIFY(annaDismissed.isValid());
        QPointer<QQuickItem> end = anna.item(QStringLiteral("callEnd"));
        anna.click(end);
        QTRY_VERIFY_WITH_TIMEOUT(!callPage(anna) && !callPage(boris), 10000);
        QTest::qWait(700);
        QCOMPARE(annaDismissed.count(), 1);
        QCOMPARE(borisDismissed.count(), 1);
        for (ProgramWindow *program : {&anna, &boris}) {
            QVERIFY(!callPage(*program));
            QVERIFY(!program->item(QStringLiteral("activeCallBanner")));
            QVERIFY(!program->item(QStringLiteral("incomingCallBanner")));
        }
        QCOMPARE(text(f.callOnServer(callId), "status"), QStringLiteral("ended"));

        // the calls section lists the call: Anna called, it has ended
        anna.click(anna.item(QStringLiteral("tab_2")));
        QTRY_VERIFY_WITH_TIMEOUT(anna.item(QStringLiteral("callHistorySection")), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(anna.item(QStringLiteral("call_") + callId), 10000);
        QQuickItem *subtitle = findVisibleItem(anna.item(QStringLiteral("call_") + callId), QStringLiteral("callSubtitle"));
        QVERIFY(subtitle);
        QVERIFY2(subtitle->property("text").toString().startsWith(QStringLiteral("Исходящий · завершён · ")),
                 qPrintable(subtitle->property("text").toString()));
        boris.view->requestActivate();
        boris.click(boris.item(QStringLiteral("tab_2")));
        QTRY_VERIFY_WITH_TIMEOUT(boris.item(QStringLiteral("call_") + callId), 10000);
        subtitle = findVisibleItem(boris.item(QStringLiteral("call_") + callId), QStringLiteral("callSubtitle"));
        QVERIFY(subtitle);
        QVERIFY2(subtitle->property("text").toString().startsWith(QStringLiteral("Входящий · завершён · ")),
                 qPrintable(subtitle->property("text").toString()));
    }
};

QTEST_MAIN(TestCallWindow)
#include "test_call_window.moc"
