// The call engine against a recording media side and a recording client state: who offers,
// signals that wait for capture, candidates that wait for a remote description, a returning
// participant, malformed signals, ending once, the status line and the lost connection.

#include "calls/call_session.h"
#include "calls/call_settings.h"
#include "fake_call_parts.h"
#include "support/test_runtime.h"

#include <QSignalSpy>
#include <QTest>

using namespace kestalunid;
using namespace kestalunid::testing;

namespace {

const QString kCallId = QStringLiteral("k1");

CallParticipant participant(const QString &user, const char *state)
{
    CallParticipant p;
    p.userId = user;
    p.state = QString::fromLatin1(state);
    p.displayName = user;
    p.username = user;
    return p;
}

CallModel callOf(const QStringList &joined, const char *kind = "audio", const char *status = "active")
{
    CallModel call;
    call.id = kCallId;
    call.chatId = QStringLiteral("c1");
    call.initiatedBy = joined.value(0);
    call.kind = QString::fromLatin1(kind);
    call.status = QString::fromLatin1(status);
    call.createdAt = Timestamp::now();
    call.answeredAt = Timestamp::now();
    for (const QString &user : joined)
        call.participants.append(participant(user, "joined"));
    return call;
}

Json signalEvent(const QString &from, const Json &signal, const QString &callId = kCallId)
{
    Json e = Json::object();
    e["type"] = "call.signal";
    e["callId"] = toStd(callId);
    e["fromUserId"] = toStd(from);
    e["signal"] = signal;
    return e;
}

Json sdp(const char *type, const char *text)
{
    Json s = Json::object();
    s["type"] = type;
    s["sdp"] = text;
    return s;
}

Json ice(const char *candidate, Json mid = "0", Json index = 0)
{
    Json s = Json::object();
    s["type"] = "ice";
    s["candidate"] = candidate;
    if (!mid.is_discarded())
        s["sdpMid"] = mid;
    if (!index.is_discarded())
        s["sdpMLineIndex"] = index;
    return s;
}

Json ready()
{
    Json s = Json::object();
    s["type"] = "ready";
    return s;
}

QStringList sentTo(const FakeChannel &channel)
{
    QStringList lines;
    for (const SentSignal &s : channel.sent)
        lines.append(s.target + QLatin1Char(' ') + fromStd(s.signal["type"].get<std::string>())
                     + (s.signal.contains("sdp") ? QLatin1Char(' ') + fromStd(s.signal["sdp"].get<std::string>()) : QString()));
    return lines;
}

} // namespace

class TestCallSession : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeChannel> channel;
    std::unique_ptr<FakeMedia> media;
    std::unique_ptr<CallSession> session;

    void start(const QString &me, const QStringList &joined, const char *kind = "audio")
    {
        channel = std::make_unique<FakeChannel>();
        media = std::make_unique<FakeMedia>();
        channel->me = me;
        channel->calls = {callOf(joined, kind)};
        channel->iceServers = QList<Json>();
        session = std::make_unique<CallSession>(channel.get(), media.get(), channel->calls.first());
    }
    void openAndSettle()
    {
        session->open();
        QTRY_VERIFY(session->hasLocalStream());
        QTest::qWait(0);
    }

private Q_SLOTS:
    void cleanup()
    {
        session.reset();
        media.reset();
        channel.reset();
    }

    // Between two users only the smaller id offers; the other announces itself and answers.
    void onlyTheSmallerIdOffers_data()
    {
        QTest::addColumn<QString>("me");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QStringList>("sentAfterOpen");
        QTest::addColumn<QStringList>("sentAfterOffer");
        QTest::newRow("smaller offers") << "anna" << "boris" << QStringList{"boris offer offer-boris-1", "boris ready"}
                                        << QStringList{"boris offer offer-boris-1", "boris ready"};
        QTest::newRow("larger answers") << "boris" << "anna" << QStringList{"anna ready"}
                                        << QStringList{"anna ready", "anna answer answer-anna-1"};
        // Ordinal comparison of UTF-16 code units: "B" (0x42) sorts before "a" (0x61).
        QTest::newRow("ordinal, not alphabetical") << "B" << "a" << QStringList{"a offer offer-a-1", "a ready"}
                                                   << QStringList{"a offer offer-a-1", "a ready"};
    }
    void onlyTheSmallerIdOffers()
    {
        QFETCH(QString, me);
        QFETCH(QString, other);
        QFETCH(QStringList, sentAfterOpen);
        QFETCH(QStringList, sentAfterOffer);
        start(me, {me, other});
        openAndSettle();
        QCOMPARE(sentTo(*channel), sentAfterOpen);
        // The larger side is offered to; an offer to the smaller side (wrong) is still answered.
        if (me > other)
            await(session->handleSignal(signalEvent(other, sdp("offer", "remote-offer"))));
        QCOMPARE(sentTo(*channel), sentAfterOffer);
        QCOMPARE(session->remoteUsers(), QStringList{other});
        QCOMPARE(media->iceServersGiven.size(), 1);
    }

    // Signals that came before capture (queued in the state, then live) are replayed in order
    // after capture; candidates before the offer are added right after its remote description.
    void signalsBeforeCaptureWaitAndKeepTheirOrder()
    {
        start(QStringLiteral("boris"), {QStringLiteral("anna"), QStringLiteral("boris")});
        channel->pending = QList<Json>{signalEvent(QStringLiteral("anna"), ice("candidate:1")),
                                       signalEvent(QStringLiteral("anna"), ice("candidate:x"), QStringLiteral("other-call"))};
        media->holdCapture = true;
        session->open();
        QVERIFY(channel->subscribed);
        QCOMPARE(channel->pending.size(), 1); // the other call's signal stays queued
        channel->deliver(signalEvent(QStringLiteral("anna"), ice("candidate:2", nullptr, 1.0)));
        channel->deliver(signalEvent(QStringLiteral("anna"), sdp("offer", "offer-anna")));
        channel->deliver(signalEvent(QStringLiteral("anna"), ice("candidate:3", Json(Json::value_t::discarded), Json(Json::value_t::discarded))));
        QTest::qWait(20);
        QCOMPARE(media->log, QStringList{"capture audio"});
        media->finishCapture();
        QTRY_COMPARE(sentTo(*channel), (QStringList{"anna ready", "anna answer answer-anna-1"}));
        QTRY_COMPARE(media->log, (QStringList{"capture audio", "anna new", "anna remote offer offer-anna", "anna ice candidate:1 0 0",
                                              "anna ice candidate:2 - 1", "anna answer", "anna local answer answer-anna-1",
                                              "anna ice candidate:3 - -"}));
    }

    // A "ready" from the larger id replaces the smaller side's peer and offers anew; a
    // "ready" from the smaller id changes nothing.
    void readyReplacesThePeerOnTheOfferingSideOnly_data()
    {
        QTest::addColumn<QString>("me");
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("smaller side") << "anna" << "boris" << true;
        QTest::newRow("larger side") << "boris" << "anna" << false;
    }
    void readyReplacesThePeerOnTheOfferingSideOnly()
    {
        QFETCH(QString, me);
        QFETCH(QString, other);
        QFETCH(bool, replaced);
        start(me, {me, other});
        openAndSettle();
        // The first connection has been answered (the smaller side) or offered (the larger one).
        if (me < other)
            await(session->handleSignal(signalEvent(other, sdp("answer", "answer-0"))));
        else
            await(session->handleSignal(signalEvent(other, sdp("offer", "offer-0"))));
        const QPointer<FakePeer> first = media->peers.value(other);
        QVERIFY(first);
        const int sentBefore = int(channel->sent.size());
        await(session->handleSignal(signalEvent(other, ready())));
        QTest::qWait(0);
        QCOMPARE(!first || first->closed(), replaced); // a closed peer is deleted soon after
        QCOMPARE(media->peers.value(other) != first, replaced);
        QCOMPARE(sentTo(*channel).mid(sentBefore),
                 replaced ? QStringList{other + QStringLiteral(" offer offer-") + other + QStringLiteral("-1")} : QStringList());
        if (replaced) {
            // Candidates for the new offer wait for its answer on the new peer.
            await(session->handleSignal(signalEvent(other, ice("candidate:new"))));
            QVERIFY(!media->log.contains(other + QStringLiteral(" ice candidate:new 0 0")));
            await(session->handleSignal(signalEvent(other, sdp("answer", "answer-1"))));
            QCOMPARE(media->log.last(), other + QStringLiteral(" ice candidate:new 0 0"));
        }
    }

    // A "ready" while this side's offer still waits for its answer leaves that offer standing:
    // the other side answers it from its queue; a second offer would race the first.
    void readyWhileTheOfferWaitsKeepsIt()
    {
        start(QStringLiteral("anna"), {QStringLiteral("anna"), QStringLiteral("boris")});
        openAndSettle();
        const QPointer<FakePeer> first = media->peers.value(QStringLiteral("boris"));
        await(session->handleSignal(signalEvent(QStringLiteral("boris"), ready())));
        QTest::qWait(0);
        QVERIFY(first && !first->closed());
        QCOMPARE(sentTo(*channel), (QStringList{"boris offer offer-boris-1", "boris ready"}));
        // Before any peer exists (the state has not shown the other side joined yet), a
        // "ready" makes the peer and offers once.
        channel->calls[0].participants.append(participant(QStringLiteral("clara"), "invited"));
        await(session->handleSignal(signalEvent(QStringLiteral("clara"), ready())));
        channel->calls[0].participants[2].state = QStringLiteral("joined");
        channel->notify();
        QTest::qWait(10);
        QCOMPARE(sentTo(*channel).filter(QStringLiteral("clara")), QStringList{"clara offer offer-clara-1"});
    }

    // An offer that the other side's screen took and closed with, unanswered, is lost: its new
    // screen announces itself and waits. When no answer follows that "ready" in time, the
    // offer is made again on a new connection; an answer in time, a participant who left, or a
    // closed screen leave everything as it is.
    void anUnansweredOfferIsMadeAgainAfterReady_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("offersAgain");
        QTest::newRow("no answer") << "nothing" << true;
        QTest::newRow("answered in time") << "answer" << false;
        QTest::newRow("participant left") << "left" << false;
        QTest::newRow("screen closed") << "closed" << false;
        QTest::newRow("replaced by a newer ready") << "replaced" << false;
    }
    void anUnansweredOfferIsMadeAgainAfterReady()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, offersAgain);
        start(QStringLiteral("anna"), {QStringLiteral("anna"), QStringLiteral("boris")});
        session->setAnswerWait(80);
        openAndSettle();
        QCOMPARE(sentTo(*channel), (QStringList{"boris offer offer-boris-1", "boris ready"}));
        const QPointer<FakePeer> first = media->peers.value(QStringLiteral("boris"));
        await(session->handleSignal(signalEvent(QStringLiteral("boris"), ready())));
        if (meanwhile == QLatin1String("answer")) {
            await(session->handleSignal(signalEvent(QStringLiteral("boris"), sdp("answer", "answer-1"))));
        } else if (meanwhile == QLatin1String("left")) {
            channel->calls[0].participants[1].state = QStringLiteral("left");
            channel->notify();
        } else if (meanwhile == QLatin1String("closed")) {
            session->close();
        } else if (meanwhile == QLatin1String("replaced")) {
            // the offer was answered, then the other side came back: the new peer's offer
            // waits for its own answer, which the old wait does not touch
            await(session->handleSignal(signalEvent(QStringLiteral("boris"), sdp("answer", "answer-1"))));
            await(session->handleSignal(signalEvent(QStringLiteral("boris"), ready())));
        }
        const qsizetype sentBefore = channel->sent.size();
        media->log.clear();
        QTest::qWait(250);
        if (offersAgain) {
            QVERIFY(!first || first->closed());
            QCOMPARE(media->log, (QStringList{"boris close", "boris new", "boris offer", "boris local offer offer-boris-1"}));
            QCOMPARE(sentTo(*channel).mid(sentBefore), QStringList{"boris offer offer-boris-1"});
            // the new offer's answer is taken as usual, and the offer is made only once more
            await(session->handleSignal(signalEvent(QStringLiteral("boris"), sdp("answer", "answer-2"))));
            QTest::qWait(250);
            QCOMPARE(sentTo(*channel).filter(QStringLiteral("offer")).size(), 2);
            QVERIFY(!session->statusText());
        } else {
            QCOMPARE(media->log, QStringList());
            QCOMPARE(channel->sent.size(), sentBefore);
        }
    }

    // The default STUN servers are a build setting: its text is read into URLs in order.
    void stunSetting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("urls");
        QTest::newRow("two, spaces") << "stun:stun.l.google.com:19302 stun:stun1.l.google.com:19302"
                                     << QStringList{"stun:stun.l.google.com:19302", "stun:stun1.l.google.com:19302"};
        QTest::newRow("commas and semicolons") << " stun:a.example, stuns:b.example:5349;stun:[::1]:3478 "
                                               << QStringList{"stun:a.example", "stuns:b.example:5349", "stun:[::1]:3478"};
        QTest::newRow("twice named once") << "stun:a.example stun:a.example" << QStringList{"stun:a.example"};
        QTest::newRow("not stun left out") << "turn:t.example:3478 https://x.example stun: stun:a.example:0 stun:a.example:70000 stun:ok.example"
                                           << QStringList{"stun:ok.example"};
        QTest::newRow("empty") << "" << QStringList();
    }
    void stunSetting()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, urls);
        QCOMPARE(parseStunUrls(text), urls);
    }
    void stunSettingDefault()
    {
        // this build's setting; with an empty setting a call starts with no ICE server at all
        QCOMPARE(defaultStunUrls(), parseStunUrls(QStringLiteral(KESTALUNID_STUN_URLS)));
        start(QStringLiteral("anna"), {QStringLiteral("anna"), QStringLiteral("boris")});
        Json urls = Json::array();
        for (const QString &url : defaultStunUrls())
            urls.push_back(toStd(url));
        if (urls.empty())
            QCOMPARE(session->iceServers().size(), 0);
        else
        {
            Json entry = Json::object();
            entry["urls"] = urls;
            QCOMPARE(session->iceServers().size(), 1);
            QCOMPARE(dumpJson(session->iceServers().first()), dumpJson(entry));
        }
    }

    // A participant that comes back offers again on a new connection: the answer comes from a
    // fresh peer, and candidates that follow the new offer reach that peer.
    void aSecondOfferIsAnsweredByAFreshPeer()
    {
        start(QStringLiteral("boris"), {QStringLiteral("anna"), QStringLiteral("boris")});
        openAndSettle();
        await(session->handleSignal(signalEvent(QStringLiteral("anna"), sdp("offer", "offer-1"))));
        const QPointer<FakePeer> first = media->peers.value(QStringLiteral("anna"));
        media->log.clear();
        await(session->handleSignal(signalEvent(QStringLiteral("anna"), sdp("offer", "offer-2"))));
        await(session->handleSignal(signalEvent(QStringLiteral("anna"), ice("candidate:9"))));
        QTest::qWait(0);
        QVERIFY(!first || first->closed());
        QCOMPARE(media->log, (QStringList{"anna close", "anna new", "anna remote offer offer-2", "anna answer",
                                          "anna local answer answer-anna-1", "anna ice candidate:9 0 0"}));
        QCOMPARE(sentTo(*channel).last(), QStringLiteral("anna answer answer-anna-1"));
    }

    // Bad input is dropped: the call goes on and later signals are still handled.
    void malformedSignalsAreDroppedWithoutEndingTheCall_data()
    {
        QTest::addColumn<QByteArray>("eventJson");
        QTest::addColumn<bool>("statusShown");
        QTest::addColumn<QStringList>("peers"); // only the joined participant ever has one
        QTest::newRow("bad sdp") << QByteArray(R"({"callId":"k1","fromUserId":"anna","signal":{"type":"offer","sdp":"bad sdp"}})") << true
                                 << QStringList{"anna"};
        QTest::newRow("sdp not text") << QByteArray(R"({"callId":"k1","fromUserId":"anna","signal":{"type":"offer","sdp":5}})") << true
                                      << QStringList{"anna"};
        QTest::newRow("candidate not text") << QByteArray(R"({"callId":"k1","fromUserId":"anna","signal":{"type":"ice","candidate":null}})")
                                            << true << QStringList{"anna"};
        QTest::newRow("line index not a number")
            << QByteArray(R"({"callId":"k1","fromUserId":"anna","signal":{"type":"ice","candidate":"c","sdpMLineIndex":"x"}})") << true
            << QStringList{"anna"};
        QTest::newRow("unknown type") << QByteArray(R"({"callId":"k1","fromUserId":"anna","signal":{"type":"hello"}})") << false
                                      << QStringList{"anna"};
        QTest::newRow("sender not text") << QByteArray(R"({"callId":"k1","fromUserId":7,"signal":{"type":"ready"}})") << true
                                         << QStringList{"anna"};
        QTest::newRow("stranger") << QByteArray(R"({"callId":"k1","fromUserId":"mallory","signal":{"type":"offer","sdp":"v=0"}})")
                                  << false << QStringList{"anna"};
        QTest::newRow("other call") << QByteArray(R"({"callId":"k9","fromUserId":"anna","signal":{"type":"offer","sdp":"v=0"}})")
                                    << false << QStringList{"anna"};
        QTest::newRow("signal not object") << QByteArray(R"({"callId":"k1","fromUserId":"anna","signal":"offer"})") << false
                                           << QStringList{"anna"};
    }
    void malformedSignalsAreDroppedWithoutEndingTheCall()
    {
        QFETCH(QByteArray, eventJson);
        QFETCH(bool, statusShown);
        QFETCH(QStringList, peers);
        start(QStringLiteral("boris"), {QStringLiteral("anna"), QStringLiteral("boris")});
        openAndSettle();
        QSignalSpy dismissed(session.get(), &CallSession::dismissRequested);
        await(session->handleSignal(Json::parse(eventJson.toStdString())));
        QCOMPARE(session->statusText().has_value(), statusShown);
        if (statusShown)
            QCOMPARE(session->statusLine(), QStringLiteral("Не удалось установить соединение."));
        QCOMPARE(session->remoteUsers(), peers);
        QCOMPARE(channel->ends, 0);
        QCOMPARE(dismissed.count(), 0);
        await(session->handleSignal(signalEvent(QStringLiteral("anna"), sdp("offer", "good-offer"))));
        QCOMPARE(sentTo(*channel).last(), QStringLiteral("anna answer answer-anna-1"));
    }

    // The local peer's candidates go out as "ice" signals with their keys in order.
    void localCandidatesGoOutAsIceSignals()
    {
        start(QStringLiteral("anna"), {QStringLiteral("anna"), QStringLiteral("boris")});
        openAndSettle();
        media->peers.value(QStringLiteral("boris"))->gather(QStringLiteral("candidate:7 1 udp 1 10.0.0.1 5000 typ host"));
        QCOMPARE(channel->sent.last().target, QStringLiteral("boris"));
        QCOMPARE(dumpJson(channel->sent.last().signal),
                 QByteArray(R"({"type":"ice","candidate":"candidate:7 1 udp 1 10.0.0.1 5000 typ host","sdpMid":"0","sdpMLineIndex":0})"));
    }

    // A participant who joins later gets a peer (and an offer from the smaller id) on the next
    // change of the state; one who is still invited gets none.
    void joiningParticipantsGetPeers()
    {
        start(QStringLiteral("anna"), {QStringLiteral("anna"), QStringLiteral("boris")});
        channel->calls[0].participants.append(participant(QStringLiteral("clara"), "invited"));
        session = std::make_unique<CallSession>(channel.get(), media.get(), channel->calls.first());
        openAndSettle();
        QCOMPARE(session->remoteUsers(), QStringList{"boris"});
        channel->calls[0].participants[2].state = QStringLiteral("joined");
        channel->notify();
        QTRY_COMPARE(session->remoteUsers(), (QStringList{"boris", "clara"}));
        QTRY_COMPARE(sentTo(*channel).last(), QStringLiteral("clara offer offer-clara-1"));
        channel->notify();
        QTest::qWait(10);
        QCOMPARE(sentTo(*channel).filter(QStringLiteral("clara offer")).size(), 1);
    }

    // A call that ends on the server closes the screen once, however often the state changes.
    void finishedCallDismissesOnce()
    {
        start(QStringLiteral("anna"), {QStringLiteral("anna"), QStringLiteral("boris")});
        openAndSettle();
        QSignalSpy dismissed(session.get(), &CallSession::dismissRequested);
        channel->calls[0].status = QStringLiteral("ended");
        channel->notify();
        channel->notify();
        QCOMPARE(dismissed.count(), 1);
        QCOMPARE(channel->ends, 0);
    }

    // Pressing the end button twice sends one end request; a failing one still closes.
    void endingTwiceEndsOnce_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("server agrees") << false;
        QTest::newRow("server fails") << true;
    }
    void endingTwiceEndsOnce()
    {
        QFETCH(bool, fails);
        start(QStringLiteral("anna"), {QStringLiteral("anna"), QStringLiteral("boris")});
        openAndSettle();
        channel->endFails = fails;
        QSignalSpy dismissed(session.get(), &CallSession::dismissRequested);
        auto first = session->end();
        auto second = session->end();
        QVERIFY(session->ending());
        await(std::move(first));
        await(std::move(second));
        QCOMPARE(channel->ends, 1);
        QCOMPARE(dismissed.count(), 1);
        QVERIFY(!session->statusText());
    }

    // Capture refused: the permission text for the call's kind; a missing device only leaves
    // its track out and the call still connects.
    void captureOutcomes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<bool>("camera");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("connects");
        QTest::newRow("audio refused") << "audio" << true << true << true << "Разрешите Kestalunid доступ к микрофону." << false;
        QTest::newRow("video refused") << "video" << true << true << true << "Разрешите Kestalunid доступ к камере и микрофону." << false;
        QTest::newRow("no microphone") << "audio" << false << false << false << "Разрешите Kestalunid доступ к микрофону." << true;
        QTest::newRow("no camera") << "video" << false << true << false << "Камера не найдена: звонок идёт без видео." << true;
        QTest::newRow("no devices, video") << "video" << false << false << false << "Разрешите Kestalunid доступ к камере и микрофону."
                                           << true;
        QTest::newRow("all there") << "video" << false << true << true << "" << true;
    }
    void captureOutcomes()
    {
        QFETCH(QString, kind);
        QFETCH(bool, fails);
        QFETCH(bool, microphone);
        QFETCH(bool, camera);
        QFETCH(QString, status);
        QFETCH(bool, connects);
        start(QStringLiteral("anna"), {QStringLiteral("anna"), QStringLiteral("boris")}, kind.toLatin1().constData());
        media->captureFails = fails;
        media->devices = {microphone, camera};
        session->open();
        QTRY_VERIFY(session->statusText().has_value() || session->hasLocalStream());
        QTest::qWait(10);
        QCOMPARE(session->statusText().value_or(QString()), status);
        QCOMPARE(session->hasLocalStream(), connects);
        QCOMPARE(sentTo(*channel), connects ? (QStringList{"boris offer offer-boris-1", "boris ready"}) : QStringList());
    }

    // Announcing readiness on a channel that is down ends the preparation with the permission
    // text; the screen stays.
    void readinessOnALostChannel()
    {
        start(QStringLiteral("boris"), {QStringLiteral("anna"), QStringLiteral("boris")});
        channel->ready = false;
        QSignalSpy dismissed(session.get(), &CallSession::dismissRequested);
        session->open();
        QTRY_COMPARE(session->statusLine(), QStringLiteral("Разрешите Kestalunid доступ к микрофону."));
        QCOMPARE(dismissed.count(), 0);
    }

    // The server's ICE servers replace the default STUN entry; a failure or an empty list keeps it.
    void iceServers_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QByteArray>("used");
        const QByteArray fallback = R"([{"urls":["stun:stun.l.google.com:19302","stun:stun1.l.google.com:19302"]}])";
        QTest::newRow("server list") << true << QByteArray(R"([{"urls":["turn:t.example:3478"],"username":"u","credential":"p"}])")
                                     << QByteArray(R"([{"urls":["turn:t.example:3478"],"username":"u","credential":"p"}])");
        QTest::newRow("empty list") << true << QByteArray("[]") << fallback;
        QTest::newRow("request fails") << false << QByteArray() << fallback;
    }
    void iceServers()
    {
        QFETCH(bool, answered);
        QFETCH(QByteArray, list);
        QFETCH(QByteArray, used);
        start(QStringLiteral("anna"), {QStringLiteral("anna"), QStringLiteral("boris")});
        if (answered) {
            QList<Json> servers;
            for (const Json &entry : Json::parse(list.toStdString()))
                servers.append(entry);
            channel->iceServers = servers;
        } else {
            channel->iceServers.reset();
        }
        openAndSettle();
        QCOMPARE(media->iceServersGiven.size(), 1);
        Json given = Json::array();
        for (const Json &entry : media->iceServersGiven.first())
            given.push_back(entry);
        QCOMPARE(dumpJson(given), used);
    }

    // Mute and camera switch the local tracks and nothing is signalled.
    void muteAndCamera()
    {
        start(QStringLiteral("anna"), {QStringLiteral("anna"), QStringLiteral("boris")}, "video");
        openAndSettle();
        const int sent = int(channel->sent.size());
        session->toggleMute();
        session->toggleCamera();
        session->toggleMute();
        QCOMPARE(media->audioEnabled, (QList<bool>{false, true}));
        QCOMPARE(media->videoEnabled, QList<bool>{false});
        QVERIFY(!session->muted());
        QVERIFY(session->cameraOff());
        QCOMPARE(channel->sent.size(), sent);
    }

    // Muting before capture ends mutes the captured tracks.
    void muteBeforeCapture()
    {
        start(QStringLiteral("anna"), {QStringLiteral("anna"), QStringLiteral("boris")});
        media->holdCapture = true;
        session->open();
        session->toggleMute();
        QVERIFY(media->audioEnabled.isEmpty());
        media->finishCapture();
        QTRY_COMPARE(media->audioEnabled, QList<bool>{false});
    }

    // Closing the screen stops the tracks and the peers and stops listening; the call stays.
    void closingLeavesTheCallRunning()
    {
        start(QStringLiteral("anna"), {QStringLiteral("anna"), QStringLiteral("boris")});
        openAndSettle();
        const QPointer<FakePeer> peer = media->peers.value(QStringLiteral("boris"));
        session->close();
        QVERIFY(!channel->subscribed);
        QCOMPARE(media->stops, 1);
        QVERIFY(!peer || peer->closed());
        QCOMPARE(channel->ends, 0);
        const int sent = int(channel->sent.size());
        channel->deliver(signalEvent(QStringLiteral("boris"), ready()));
        QTest::qWait(10);
        QCOMPARE(channel->sent.size(), sent);
    }

    // Media that stopped from a participant who is no longer connected ends the call here
    // with the lost-connection text; one whose screen is only closed (still online) does not.
    void vanishedPeerEndsTheCall_data()
    {
        QTest::addColumn<bool>("stillOnline");
        QTest::newRow("process gone") << false;
        QTest::newRow("screen closed") << true;
    }
    void vanishedPeerEndsTheCall()
    {
        QFETCH(bool, stillOnline);
        start(QStringLiteral("anna"), {QStringLiteral("anna"), QStringLiteral("boris")});
        channel->online.insert(QStringLiteral("boris"), true);
        openAndSettle();
        QSignalSpy dismissed(session.get(), &CallSession::dismissRequested);
        media->peers.value(QStringLiteral("boris"))->goQuiet();
        QCOMPARE(channel->ends, 0);
        if (!stillOnline) {
            channel->online.insert(QStringLiteral("boris"), false);
            channel->notify();
        }
        QTest::qWait(10);
        QCOMPARE(channel->ends, stillOnline ? 0 : 1);
        QCOMPARE(dismissed.count(), stillOnline ? 0 : 1);
        if (!stillOnline)
            QCOMPARE(session->statusLine(), QStringLiteral("Соединение для звонка потеряно."));
    }

    void statusLine_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<qint64>("elapsedSeconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("ringing") << "ringing" << true << qint64(5) << "Вызов…";
        QTest::newRow("not answered") << "active" << false << qint64(0) << "Соединение…";
        QTest::newRow("59 s") << "active" << true << qint64(59) << "00:59";
        QTest::newRow("61 s") << "active" << true << qint64(61) << "01:01";
        QTest::newRow("one hour") << "active" << true << qint64(3600) << "01:00:00";
        QTest::newRow("in the future") << "active" << true << qint64(-30) << "00:00";
        QTest::newRow("clamped") << "active" << true << qint64(400000) << "99:59:59";
    }
    void statusLine()
    {
        QFETCH(QString, status);
        QFETCH(bool, answered);
        QFETCH(qint64, elapsedSeconds);
        QFETCH(QString, text);
        CallModel call = callOf({QStringLiteral("a"), QStringLiteral("b")});
        call.status = status;
        const QDateTime now = QDateTime::fromString(QStringLiteral("2025-03-01T12:00:00.400Z"), Qt::ISODateWithMs);
        if (answered)
            call.answeredAt = Timestamp::fromDateTime(now.addSecs(-elapsedSeconds));
        else
            call.answeredAt.reset();
        QCOMPARE(callStatusText(call, now), text);
    }
};

QTEST_GUILESS_MAIN(TestCallSession)
#include "test_call_session.moc"
