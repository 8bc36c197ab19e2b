// Real calls on this machine: clients of the local server connect GStreamer webrtcbin peers
// through their signals (sealed where the chat allows), and media flows both ways, counted as
// decoded buffers at each end. Also: mute silences the other side's audio, hang-up ends the
// call on every screen once, a closed screen reconnects when it comes back, a three-client
// mesh, and a side that vanishes ends the call here.

#include "call_clients.h"

#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <glib.h>

using namespace kestalunid;
using namespace kestalunid::testing;

namespace {

// Media counts as flowing once this many decoded buffers arrived (audio: 20 ms each).
constexpr qint64 kFlowing = 25;

// Criticals and warnings of GLib and GStreamer (any thread), counted and printed: peers that
// are made, replaced and torn down must leave none.
std::atomic<int> glibComplaints{0};

void countComplaint(const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer)
{
    glibComplaints.fetch_add(1);
    qWarning("%s %s: %s", domain ? domain : "(no domain)", (level & G_LOG_LEVEL_CRITICAL) ? "CRITICAL" : "WARNING", message);
}

void watchComplaints()
{
    const auto levels = GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING);
    for (const char *domain : {"GLib", "GLib-GObject", "GLib-GIO", "GStreamer", "libnice", "GStreamer-WebRTC", "GStreamer-SDP"})
        g_log_set_handler(domain, levels, countComplaint, nullptr);
    g_log_set_handler(nullptr, levels, countComplaint, nullptr);
}

} // namespace

class TestCallMediaLoopback : public QObject {
    Q_OBJECT

    std::unique_ptr<DevServerHarness> server;
    CallClient anna;
    CallClient boris;
    CallClient clara;

    QString directChat(CallClient &from, CallClient &to)
    {
        return await(from.state->createDirectChat(to.id())).id;
    }

    // `caller` starts a call in the chat; every other client answers once it rings there.
    CallModel startAndAnswer(CallClient &caller, const QString &chatId, const char *kind, const QList<CallClient *> &callees,
                             const GstCallMediaSettings &settings)
    {
        const CallModel call = await(caller.state->startCall(chatId, QString::fromLatin1(kind)));
        caller.openCall(call, settings);
        for (CallClient *callee : callees) {
            if (!QTest::qWaitFor([&] { return callee->state->incomingCall().has_value(); }, 10000))
                return call;
            const CallModel answered = await(callee->state->answerCall(call.id));
            callee->openCall(answered, settings);
        }
        return call;
    }

    static bool flowing(const CallClient &at, const CallClient &from, bool video)
    {
        return at.audioFrom(from.id()) >= kFlowing && (!video || at.videoFrom(from.id()) >= kFlowing);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString missing;
        if (!GstCallMedia::available(&missing))
            QFAIL(qPrintable(QStringLiteral("GStreamer element missing: ") + missing + QStringLiteral(" (run scripts/setup)")));
        watchComplaints();
    }

    void init()
    {
        server = std::make_unique<DevServerHarness>(callServerOptions());
        QVERIFY(server->start());
        QVERIFY(anna.signIn(*server, QStringLiteral("anna")));
        QVERIFY(boris.signIn(*server, QStringLiteral("boris")));
    }

    void cleanup()
    {
        for (CallClient *client : {&anna, &boris, &clara}) {
            client->closeCall();
            client->state.reset();
            *client = CallClient();
        }
        server.reset();
        QTest::qWait(200); // what the streaming threads still had to say
        QCOMPARE(glibComplaints.exchange(0), 0);
    }

    // Audio and video both ways; muting drops the other side's level to silence and back.
    void oneToOneVideoFlowsBothWaysAndMuteSilences()
    {
        const QString chat = directChat(anna, boris);
        const CallModel call = startAndAnswer(anna, chat, "video", {&boris}, testSources(320, 240, 15));
        QVERIFY(boris.session);
        QTRY_VERIFY_WITH_TIMEOUT(flowing(anna, boris, true) && flowing(boris, anna, true), 20000);
        QCOMPARE(anna.session->remoteUsers(), QStringList{boris.id()});
        QCOMPARE(boris.session->remoteUsers(), QStringList{anna.id()});
        QVERIFY(anna.session->usersWithRemoteStream().contains(boris.id()));
        QVERIFY(!anna.session->statusText());
        QCOMPARE(anna.session->statusLine().size(), 5); // "mm:ss" once answered

        QTRY_VERIFY_WITH_TIMEOUT(boris.peakFrom(anna.id()) > 4000, 5000);
        anna.session->toggleMute();
        QTRY_VERIFY_WITH_TIMEOUT(boris.peakFrom(anna.id()) < 300, 5000);
        const qint64 before = boris.audioFrom(anna.id());
        QTest::qWait(500);
        QVERIFY2(boris.peakFrom(anna.id()) < 300, "muted audio stays silent");
        QVERIFY2(boris.audioFrom(anna.id()) > before, "a muted track keeps sending (silence)");
        QVERIFY(anna.peakFrom(boris.id()) > 4000); // the other way is untouched
        anna.session->toggleMute();
        QTRY_VERIFY_WITH_TIMEOUT(boris.peakFrom(anna.id()) > 4000, 5000);

        // Hang-up ends the call on both screens, once each.
        await(anna.session->end());
        QTRY_COMPARE_WITH_TIMEOUT(boris.dismissals, 1, 5000);
        QCOMPARE(anna.dismissals, 1);
        await(anna.session->end());
        QTest::qWait(300);
        QCOMPARE(anna.dismissals, 1);
        QCOMPARE(boris.dismissals, 1);
        QVERIFY(!anna.state->activeCall());
        QVERIFY(!boris.state->activeCall());
        QCOMPARE(anna.state->calls().first().id, call.id);
        QCOMPARE(anna.state->calls().first().status, QStringLiteral("ended"));
    }

    // An audio call: only audio is negotiated and it flows both ways.
    void audioCallFlowsBothWays()
    {
        const QString chat = directChat(boris, anna);
        startAndAnswer(boris, chat, "audio", {&anna}, testSources());
        QVERIFY(anna.session);
        QTRY_VERIFY_WITH_TIMEOUT(flowing(anna, boris, false) && flowing(boris, anna, false), 20000);
        QCOMPARE(anna.videoFrom(boris.id()), 0);
        QCOMPARE(boris.videoFrom(anna.id()), 0);
    }

    // A screen closed while the call goes on (minimised) leaves the call active; a new screen
    // for it captures again and reconnects, from either side.
    void closedScreenReconnectsWhenItComesBack_data()
    {
        QTest::addColumn<bool>("offererReturns");
        QTest::newRow("the answering side returns") << false;
        QTest::newRow("the offering side returns") << true;
    }
    void closedScreenReconnectsWhenItComesBack()
    {
        QFETCH(bool, offererReturns);
        const QString chat = directChat(anna, boris);
        startAndAnswer(anna, chat, "video", {&boris}, testSources(320, 240, 15));
        QVERIFY(boris.session);
        QTRY_VERIFY_WITH_TIMEOUT(flowing(anna, boris, true) && flowing(boris, anna, true), 20000);
        CallClient &leaving = (anna.id() < boris.id()) == offererReturns ? anna : boris;
        CallClient &staying = &leaving == &anna ? boris : anna;
        leaving.closeCall();
        QVERIFY(leaving.state->activeCall().has_value());
        QTest::qWait(300);
        const CallModel resumed = await(leaving.state->answerCall(leaving.state->activeCall()->id));
        leaving.openCall(resumed, testSources(320, 240, 15));
        QTRY_VERIFY_WITH_TIMEOUT(flowing(leaving, staying, true), 20000);
        const qint64 seen = staying.videoFrom(leaving.id());
        const qint64 heard = staying.audioFrom(leaving.id());
        QTRY_VERIFY_WITH_TIMEOUT(staying.videoFrom(leaving.id()) > seen + kFlowing && staying.audioFrom(leaving.id()) > heard + kFlowing,
                                 20000);
        QCOMPARE(staying.dismissals, 0);
        QVERIFY(!staying.session->statusText());
    }

    // The answering side's screen takes the offer and closes before its answer goes out; its
    // next screen announces itself, and the offer is made again, so the call connects.
    void aScreenClosedBeforeAnsweringGetsTheOfferAgain()
    {
        // The larger id answers; it calls, so its screen is open before the offer can come.
        CallClient &answering = anna.id() < boris.id() ? boris : anna;
        CallClient &offering = &answering == &anna ? boris : anna;
        const QString chat = directChat(answering, offering);
        startAndAnswer(answering, chat, "audio", {&offering}, testSources());
        QVERIFY(offering.session);
        // The screen closes while the offer is being handled: right after its own handler has
        // started on it (connected first), before any answer can be made.
        bool took = false;
        QObject::connect(answering.channel.get(), &CallChannel::signalArrived, answering.channel.get(), [&](const Json &event) {
            if (took || event["signal"].value("type", std::string()) != "offer")
                return;
            took = true;
            answering.session->close();
        });
        QVERIFY(QTest::qWaitFor([&] { return took; }, 10000));
        answering.closeCall();
        QTest::qWait(300);
        QCOMPARE(offering.audioFrom(answering.id()), 0);
        const CallModel resumed = await(answering.state->answerCall(answering.state->activeCall()->id));
        answering.openCall(resumed, testSources());
        QElapsedTimer again;
        again.start();
        QTRY_VERIFY_WITH_TIMEOUT(flowing(anna, boris, false) && flowing(boris, anna, false), 30000);
        qInfo("connected %lld ms after the screen came back", again.elapsed());
        QCOMPARE(offering.dismissals, 0);
        QVERIFY(!offering.session->statusText());
    }

    // Three clients in a group call: every pair has its own peers, media flows every way.
    void threeClientMeshConnectsEveryPair()
    {
        QVERIFY(clara.signIn(*server, QStringLiteral("clara")));
        const ChatModel group = await(anna.state->createGroup(QStringLiteral("Тройка"), {boris.id(), clara.id()}, std::nullopt, QString()));
        startAndAnswer(anna, group.id, "video", {&boris, &clara}, testSources(320, 240, 15));
        QVERIFY(clara.session);
        const auto all = [&] {
            return flowing(anna, boris, true) && flowing(anna, clara, true) && flowing(boris, anna, true) && flowing(boris, clara, true)
                   && flowing(clara, anna, true) && flowing(clara, boris, true);
        };
        if (!QTest::qWaitFor(all, 30000)) {
            for (CallClient *at : {&anna, &boris, &clara})
                for (CallClient *from : {&anna, &boris, &clara})
                    if (at != from)
                        qWarning("%s from %s: audio %lld video %lld", qPrintable(at->state->displayName()),
                                 qPrintable(from->state->displayName()), at->audioFrom(from->id()), at->videoFrom(from->id()));
            QFAIL("media does not flow between every pair");
        }
        QCOMPARE(anna.session->remoteUsers().size(), 2);
        QCOMPARE(boris.session->remoteUsers().size(), 2);
        QCOMPARE(clara.session->remoteUsers().size(), 2);
    }

    // The other program goes away without hanging up: its media stops and it goes offline, and
    // the call ends here with the lost-connection status.
    void vanishedSideEndsTheCall()
    {
        const QString chat = directChat(anna, boris);
        startAndAnswer(anna, chat, "audio", {&boris}, testSources());
        QVERIFY(boris.session);
        QTRY_VERIFY_WITH_TIMEOUT(flowing(anna, boris, false) && flowing(boris, anna, false), 20000);
        QSignalSpy status(anna.session.get(), &CallSession::changed);
        QElapsedTimer gone;
        gone.start();
        // As a killed process: no end request, no goodbye; the socket and the media just stop.
        boris.media->stop();
        boris.state.reset();
        QTRY_COMPARE_WITH_TIMEOUT(anna.dismissals, 1, 15000);
        qInfo("call ended %lld ms after the other side vanished", gone.elapsed());
        QVERIFY(gone.elapsed() < 10000);
        QCOMPARE(anna.session->statusLine(), QStringLiteral("Соединение для звонка потеряно."));
        QTRY_VERIFY_WITH_TIMEOUT(!anna.state->activeCall(), 5000);
    }
};

QTEST_GUILESS_MAIN(TestCallMediaLoopback)
#include "test_call_media_loopback.moc"
