/*
 * Drives one call from opening its screen to dismissal, over a signalling channel and a media
 * backend. After open(), prepare() loads ICE servers, captures local media, makes peers, announces
 * "ready" and replays the signals queued so far; later signals go through handleSignal() to
 * runSignal(). Negotiation with each user is tracked in collections keyed by user id: the peer,
 * whether an offer was made, whether the remote description is set, and candidates still waiting.
 * Coroutines can resume after close() or destruction, hence the lifetime checkpoints and m_closed
 * tests that follow awaits.
 */
#include "call_session.h"

#include "base/async/detached.h"
#include "base/json/json.h"
#include "call_channel.h"
#include "call_settings.h"

#include <QCoroFuture>
#include <algorithm>

namespace kestalunid {

namespace {

// Pads to at least two digits: 5 gives "05" and 12 stays "12".
QString two(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// One entry listing the STUN servers of the build's setting; none when the setting is empty.
QList<Json> defaultIceServers()
{
    const QStringList stun = defaultStunUrls();
    if (stun.isEmpty())
        return {};
    Json urls = Json::array();
    for (const QString &url : stun)
        urls.push_back(toStd(url));
    Json entry = Json::object();
    entry["urls"] = std::move(urls);
    return {entry};
}

Json plainSignal(const char *type)
{
    Json signal = Json::object();
    signal["type"] = type;
    return signal;
}

Json sdpSignal(const char *type, const QString &sdp)
{
    Json signal = plainSignal(type);
    signal["sdp"] = toStd(sdp);
    return signal;
}

Json iceSignal(const IceCandidate &candidate)
{
    Json signal = plainSignal("ice");
    signal["candidate"] = toStd(candidate.candidate);
    // A missing sdpMid or sdpMLineIndex is written as null, which readCandidate takes as absent,
    // so a candidate survives the round trip.
    signal["sdpMid"] = candidate.sdpMid ? Json(toStd(*candidate.sdpMid)) : Json(nullptr);
    signal["sdpMLineIndex"] = candidate.sdpMLineIndex ? Json(*candidate.sdpMLineIndex) : Json(nullptr);
    return signal;
}

// The candidate of an "ice" signal: `candidate` must be text, `sdpMid` may be absent or null,
// `sdpMLineIndex` may be absent or any number (taken as an integer).
IceCandidate readCandidate(const Json &signal)
{
    IceCandidate candidate;
    candidate.candidate = json::requireText(signal, "candidate");
    if (const auto mid = signal.find("sdpMid"); mid != signal.end() && !mid->is_null())
        candidate.sdpMid = json::requireText(signal, "sdpMid");
    if (const auto index = signal.find("sdpMLineIndex"); index != signal.end() && !index->is_null()) {
        if (!index->is_number())
            throw FormatError(QStringLiteral("Неверный номер строки SDP."));
        const double value = index->get<double>();
        // Written as a negated range so that NaN fails too, and tested before the cast because
        // converting a double that does not fit an int is undefined. A fraction is cut: 2.7
        // becomes 2.
        if (!(value >= 0 && value < 1024))
            throw FormatError(QStringLiteral("Неверный номер строки SDP."));
        candidate.sdpMLineIndex = int(value);
    }
    return candidate;
}

} // namespace

QString callStatusText(const CallModel &call, const QDateTime &now)
{
    if (call.status == QLatin1String("ringing"))
        return QStringLiteral("Вызов…");
    if (!call.answeredAt)
        return QStringLiteral("Соединение…");
    const qint64 micros = now.toMSecsSinceEpoch() * 1000 - call.answeredAt->micros();
    // A local clock behind the server's would give a negative time, shown as 00:00; the upper
    // bound is 99:59:59, which keeps the hours at two digits. For 3725 seconds the parts are 1,
    // 125 / 60 = 2 and 5, giving "01:02:05"; 65 seconds give "01:05".
    const qint64 seconds = std::clamp<qint64>(micros / 1000000, 0, 359999);
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    if (hours > 0)
        return two(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(seconds % 60);
    return two(minutes) + QLatin1Char(':') + two(seconds % 60);
}

CallSession::CallSession(CallChannel *channel, CallMedia *media, CallModel initialCall, QObject *parent)
    : QObject(parent), m_channel(channel), m_media(media), m_initialCall(std::move(initialCall))
{
    // The fallback for peers when loading the servers fails or returns an empty list.
    m_iceServers = defaultIceServers();
    m_ticker.setInterval(1000);
    // The clock in statusLine() is computed on request, so a tick only has to announce a change.
    connect(&m_ticker, &QTimer::timeout, this, &CallSession::changed);
}

CallSession::~CallSession()
{
    // Does nothing if the session was never opened or is already closed. Otherwise it still uses
    // the channel and the media, so both must outlive the session.
    close();
}

CallModel CallSession::call() const
{
    // The record given at construction serves only while the state does not know the call; its
    // participants and status may then be out of date.
    if (const auto current = m_channel->findCall(m_initialCall.id))
        return *current;
    return m_initialCall;
}

QString CallSession::statusLine() const
{
    // A stored message takes precedence over the ringing text and the clock.
    return m_statusText ? *m_statusText : callStatusText(call(), QDateTime::currentDateTimeUtc());
}

QStringList CallSession::usersWithRemoteStream() const
{
    QStringList users;
    // Walks m_peerOrder so that users come in the order their peers were made.
    for (const QString &user : m_peerOrder)
        if (m_remoteStreams.contains(user))
            users.append(user);
    return users;
}

void CallSession::open()
{
    if (m_opened)
        return;
    m_opened = true;
    connect(m_channel, &CallChannel::changed, this, &CallSession::stateChanged);
    connect(m_channel, &CallChannel::signalArrived, this, [this](const Json &event) { startDetached(handleSignal(event)); });
    // Handlers are connected before subscribing and the backlog is taken after it, so no signal
    // falls between the two. Until capture is done, live signals join the same queue.
    m_channel->subscribe();
    m_queuedSignals.append(m_channel->takePendingSignals(m_initialCall.id));
    m_ticker.start();
    startDetached(prepare());
}

void CallSession::close()
{
    if (!m_opened || m_closed)
        return;
    // Set first, so that a coroutine resuming from here on sees it and leaves without touching the
    // peers.
    m_closed = true;
    disconnect(m_channel, nullptr, this, nullptr);
    m_channel->unsubscribe();
    m_ticker.stop();
    m_media->stop();
    // A copy, because removePeer() edits m_peerOrder during the loop.
    const QStringList users = m_peerOrder;
    for (const QString &user : users)
        removePeer(user);
    m_media->setVideoSink(QString(), nullptr);
}

QStringList CallSession::joinedOthers() const
{
    QStringList users;
    const QString me = m_channel->currentUserId();
    for (const CallParticipant &participant : call().participants)
        if (participant.userId != me && participant.state == QLatin1String("joined"))
            users.append(participant.userId);
    return users;
}

// Accepts a participant in any state, unlike joinedOthers(), so a signal that arrives before the
// state says "joined" is not dropped.
bool CallSession::isOtherParticipant(const QString &user) const
{
    if (user == m_channel->currentUserId())
        return false;
    // Kept in a local because call() returns a new object each time, and begin and end must come
    // from the same list.
    const CallModel current = call();
    return std::any_of(current.participants.begin(), current.participants.end(),
                       [&](const CallParticipant &p) { return p.userId == user; });
}

void CallSession::send(const QString &user, const Json &signal)
{
    m_channel->sendSignal(m_initialCall.id, user, signal);
}

QCoro::Task<void> CallSession::prepare()
{
    const LifetimeToken alive = m_lifetime.token();
    QList<Json> servers;
    try {
        servers = co_await m_channel->loadIceServers();
    } catch (...) {
        // the default STUN servers stay
    }
    // Stands outside the try block, whose catch-all would swallow anything raised here.
    co_await alive.checkpoint();
    if (!servers.isEmpty())
        m_iceServers = servers;
    if (m_closed)
        co_return;
    const bool video = isVideo();
    try {
        const CaptureResult captured = co_await m_media->capture(video);
        co_await alive.checkpoint();
        if (m_closed)
            co_return;
        // This opens the gate: until it is set, syncPeers() does nothing and handleSignal()
        // queues. A capture without any device opens it too, so the call can still receive.
        m_localStream = captured;
        // The user may have muted or switched the camera off while capture was running; the
        // toggles then only stored the flag, and it is applied here.
        if (m_muted)
            m_media->setAudioEnabled(false);
        if (m_cameraOff)
            m_media->setVideoEnabled(false);
        // Without a microphone the call still connects and receives; it only says so.
        if (!captured.audio)
            m_statusText = QString::fromUtf8(video && !captured.video ? kCameraAndMicrophoneText : kMicrophoneText);
        else if (video && !captured.video)
            m_statusText = QString::fromUtf8(kNoCameraText);
        co_await syncPeers();
        co_await alive.checkpoint();
        if (m_closed)
            co_return;
        // Must come before the queue is replayed. If a queued offer were answered first, the other
        // side would get "ready" after the answer, take the connection as one from an old screen
        // and replace it.
        announceReady();
        const QList<Json> queued = std::exchange(m_queuedSignals, {});
        for (const Json &event : queued) {
            co_await handleSignal(event);
            co_await alive.checkpoint();
            if (m_closed)
                co_return;
        }
        Q_EMIT changed();
    } catch (...) {
        // The token is tested first because m_closed may not be read once the session is
        // destroyed.
        if (!alive.alive() || m_closed)
            co_return;
        m_statusText = QString::fromUtf8(video ? kCameraAndMicrophoneText : kMicrophoneText);
        Q_EMIT changed();
    }
}

QCoro::Task<void> CallSession::syncPeers()
{
    if (!m_localStream || m_closed)
        co_return;
    const QString me = m_channel->currentUserId();
    for (const QString &user : joinedOthers()) {
        // Read before ensurePeer(), which adds the user to m_peers.
        const bool isNew = !m_peers.contains(user);
        ensurePeer(user);
        // Only the side with the smaller id offers, so two clients never offer to each other at
        // once. Between "a1" and "b2", "a1" offers while "b2" makes its peer and waits.
        if (isNew && me < user && !m_offered.contains(user)) {
            // Recorded before the await: a "ready" that arrives while the offer is being made must
            // find it pending, or it would reset the peer.
            m_offered.insert(user);
            co_await offer(user);
        }
    }
}

void CallSession::announceReady()
{
    for (const QString &user : joinedOthers())
        send(user, plainSignal("ready"));
}

CallPeer *CallSession::ensurePeer(const QString &user)
{
    if (CallPeer *existing = m_peers.value(user))
        return existing;
    CallPeer *peer = m_media->createPeer(user, m_iceServers, this);
    // Registered before the change is announced, so a listener that asks for the peers already
    // finds this one.
    m_peers.insert(user, peer);
    m_peerOrder.append(user);
    connect(peer, &CallPeer::iceCandidate, this, [this, user](const IceCandidate &candidate) {
        if (candidate.candidate.isEmpty() || m_closed)
            return;
        try {
            send(user, iceSignal(candidate));
        } catch (...) {
            // the channel is down: this candidate is lost, the connection may use others
        }
    });
    connect(peer, &CallPeer::remoteStream, this, [this, user] {
        m_remoteStreams.insert(user);
        Q_EMIT changed();
    });
    connect(peer, &CallPeer::lost, this, [this, user] { peerLost(user); });
    Q_EMIT changed();
    return peer;
}

QCoro::Task<void> CallSession::offer(QString user)
{
    const LifetimeToken alive = m_lifetime.token();
    // A guarded pointer, because the peer can be replaced and deleted while this coroutine is
    // suspended.
    QPointer<CallPeer> peer = ensurePeer(user);
    const QString sdp = co_await peer->createOffer();
    co_await alive.checkpoint();
    if (!peer || m_closed)
        co_return;
    co_await peer->setLocalDescription(QStringLiteral("offer"), sdp);
    co_await alive.checkpoint();
    if (!peer || m_closed)
        co_return;
    // Sent only once the local description is in place, so an answer cannot arrive before the peer
    // is ready for it.
    send(user, sdpSignal("offer", sdp));
}

void CallSession::removePeer(const QString &user)
{
    if (QPointer<CallPeer> peer = m_peers.take(user)) {
        // Cuts the handlers first, since they know only the user id: a late signal from this peer
        // would be credited to its replacement.
        disconnect(peer, nullptr, this, nullptr);
        peer->close();
        peer->deleteLater();
    }
    // The offer, description and waiting-candidate records are left alone here; resetPeer() clears
    // those.
    m_peerOrder.removeAll(user);
    m_remoteStreams.remove(user);
    m_lostPeers.remove(user);
    m_media->setVideoSink(user, nullptr);
}

void CallSession::awaitAnswer(const QString &user)
{
    // Remembers which peer the offer was made on. If two "ready" signals start two timers, the
    // first to fire replaces the peer, and the second finds a different one and does nothing.
    const QPointer<CallPeer> waiting = m_peers.value(user);
    QTimer::singleShot(m_answerWaitMs, this, [this, user, waiting] {
        // Answered, replaced or closed in the meantime: nothing is lost.
        if (m_closed || !waiting || m_peers.value(user) != waiting || m_remoteDescribed.contains(user)
            || !joinedOthers().contains(user))
            return;
        startDetached(offerAgain(user));
    });
}

QCoro::Task<void> CallSession::offerAgain(QString user)
{
    const LifetimeToken alive = m_lifetime.token();
    resetPeer(user);
    // Comes after resetPeer(), which erases the mark.
    m_offered.insert(user);
    // Started detached from a timer, so there is no caller to catch a failure; it is turned into
    // status text here.
    try {
        co_await offer(user);
    } catch (...) {
        if (!alive.alive() || m_closed)
            co_return;
        m_statusText = QString::fromUtf8(kConnectionFailedText);
        Q_EMIT changed();
    }
}

void CallSession::resetPeer(const QString &user)
{
    removePeer(user);
    // Waiting candidates belong to the old connection, and with the description mark gone new ones
    // are held until the new description is set.
    m_pendingIce.remove(user);
    m_remoteDescribed.remove(user);
    m_offered.remove(user);
    ensurePeer(user);
}

QCoro::Task<void> CallSession::flushIce(QString user, QPointer<CallPeer> peer)
{
    const LifetimeToken alive = m_lifetime.token();
    // Takes the list out of the map, so the same candidates cannot be added twice.
    const QList<IceCandidate> pending = m_pendingIce.take(user);
    for (const IceCandidate &candidate : pending) {
        if (!peer || m_closed)
            co_return;
        co_await peer->addIceCandidate(candidate);
        co_await alive.checkpoint();
    }
}

QCoro::Task<void> CallSession::handleSignal(Json event)
{
    const LifetimeToken alive = m_lifetime.token();
    if (m_closed)
        co_return;
    const auto callId = event.find("callId");
    const auto signalIt = event.find("signal");
    if (callId == event.end() || !callId->is_string() || fromStd(callId->get<std::string>()) != m_initialCall.id
        || signalIt == event.end() || !signalIt->is_object())
        co_return;
    // Without local media an answer would carry no tracks. The event waits for prepare(), which
    // replays it through this method.
    if (!m_localStream) {
        m_queuedSignals.append(event);
        co_return;
    }
    try {
        // Malformed signals, media errors and a channel that is down all end in the catch below:
        // the status text changes, but the session stays open for further signals.
        co_await runSignal(std::move(event));
    } catch (...) {
        if (!alive.alive() || m_closed)
            co_return;
        m_statusText = QString::fromUtf8(kConnectionFailedText);
        Q_EMIT changed();
    }
}

QCoro::Task<void> CallSession::runSignal(Json event)
{
    const LifetimeToken alive = m_lifetime.token();
    const QString from = json::requireText(event, "fromUserId");
    // Somebody who is not in this call has no business here: nothing is made for them.
    if (!isOtherParticipant(from))
        co_return;
    const Json signal = event["signal"];
    const auto typeIt = signal.find("type");
    const QString type = typeIt != signal.end() && typeIt->is_string() ? fromStd(typeIt->get<std::string>()) : QString();
    const QString me = m_channel->currentUserId();
    if (type == QLatin1String("ready")) {
        // The other side (re)opened its call screen. An offer it has not answered yet waits in
        // its queue and is answered there, right after this "ready"; a connection it had
        // answered before went with its old screen, so a new one is offered. (Offering twice
        // at once would leave two answers racing for one connection.) An offer that a screen
        // took and then closed with, unanswered, is gone: when no answer follows the "ready"
        // in time, the offer is made again on a new connection.
        if (me >= from)
            co_return;
        // Offered but not described means an answer may still come. A peer already described, or
        // no peer at all, leads to the reset below, which also creates a missing one.
        const bool awaitingAnswer = m_peers.contains(from) && m_offered.contains(from) && !m_remoteDescribed.contains(from);
        if (awaitingAnswer) {
            awaitAnswer(from);
            co_return;
        }
        resetPeer(from);
        m_offered.insert(from);
        co_await offer(from);
        co_return;
    }
    // A second offer comes from a participant that opened its call screen again: its old
    // connection is gone, so the answer comes from a fresh peer.
    if (type == QLatin1String("offer") && m_remoteDescribed.contains(from))
        resetPeer(from);
    // A candidate can arrive before the offer; the peer is then made here and the candidate waits
    // in m_pendingIce.
    QPointer<CallPeer> peer = ensurePeer(from);
    if (type == QLatin1String("offer")) {
        const QString sdp = json::requireText(signal, "sdp");
        co_await peer->setRemoteDescription(QStringLiteral("offer"), sdp);
        co_await alive.checkpoint();
        if (!peer || m_closed)
            co_return;
        // Marked before flushing: a candidate that arrives during the flush must go straight to
        // the peer, as the waiting list has already been taken and nothing would pick it up.
        m_remoteDescribed.insert(from);
        co_await flushIce(from, peer);
        co_await alive.checkpoint();
        if (!peer || m_closed)
            co_return;
        const QString answer = co_await peer->createAnswer();
        co_await alive.checkpoint();
        if (!peer || m_closed)
            co_return;
        co_await peer->setLocalDescription(QStringLiteral("answer"), answer);
        co_await alive.checkpoint();
        if (!peer || m_closed)
            co_return;
        send(from, sdpSignal("answer", answer));
    } else if (type == QLatin1String("answer")) {
        const QString sdp = json::requireText(signal, "sdp");
        co_await peer->setRemoteDescription(QStringLiteral("answer"), sdp);
        co_await alive.checkpoint();
        if (!peer || m_closed)
            co_return;
        // Also tells a pending awaitAnswer() timer that nothing is lost, and makes a later "ready"
        // count as a reopened screen.
        m_remoteDescribed.insert(from);
        co_await flushIce(from, peer);
    } else if (type == QLatin1String("ice")) {
        // Parsed before choosing where it goes, so a malformed candidate fails now and not later
        // in the middle of a flush.
        const IceCandidate candidate = readCandidate(signal);
        if (m_remoteDescribed.contains(from))
            co_await peer->addIceCandidate(candidate);
        else
            m_pendingIce[from].append(candidate);
    }
    // any other type: ignored
}

void CallSession::stateChanged()
{
    if (m_closed)
        return;
    // Tested before syncPeers(), so that a finished call gets no new peers.
    if (call().finished()) {
        dismiss();
        return;
    }
    startDetached(syncPeers());
    // A peer that went quiet counts as gone once its user is no longer connected either.
    if (!m_lostPeers.isEmpty())
        peerLost(QString());
    Q_EMIT changed();
}

// Ends the call only when every peer is lost and none of their users is online. With peers A and
// B, losing A alone changes nothing. An empty user adds no loss and only repeats the test, for
// when presence has changed. Unknown presence counts as offline.
void CallSession::peerLost(const QString &user)
{
    if (m_closed || m_ending)
        return;
    if (!user.isEmpty() && m_peers.contains(user))
        m_lostPeers.insert(user);
    // With no peers the loop below would pass without a single test and end a call that is still
    // waiting for somebody to join.
    if (m_peers.isEmpty())
        return;
    for (auto it = m_peers.cbegin(); it != m_peers.cend(); ++it) {
        if (!m_lostPeers.contains(it.key()))
            return;
        // A participant whose screen is only closed is still connected: its peer comes back.
        if (m_channel->isOnline(it.key()).value_or(false))
            return;
    }
    m_statusText = QString::fromUtf8(kConnectionLostText);
    Q_EMIT changed();
    startDetached(end());
}

void CallSession::toggleMute()
{
    m_muted = !m_muted;
    // Before capture there is no track to switch; prepare() applies the flag later.
    if (m_localStream)
        m_media->setAudioEnabled(!m_muted);
    Q_EMIT changed();
}

void CallSession::toggleCamera()
{
    m_cameraOff = !m_cameraOff;
    if (m_localStream)
        m_media->setVideoEnabled(!m_cameraOff);
    Q_EMIT changed();
}

QCoro::Task<void> CallSession::end()
{
    if (m_ending)
        co_return;
    const LifetimeToken alive = m_lifetime.token();
    // Blocks a second end() and silences peerLost() while the server call is under way.
    m_ending = true;
    Q_EMIT changed();
    try {
        co_await m_channel->endCall(m_initialCall.id);
    } catch (...) {
        // the screen closes anyway; the failure is not shown
    }
    co_await alive.checkpoint();
    dismiss();
}

// Both end() and stateChanged() can get here for the same call, for example when ending it makes
// its record finished; the flag lets only the first emit. This only asks for dismissal, and the
// media runs until close().
void CallSession::dismiss()
{
    if (m_dismissed)
        return;
    m_dismissed = true;
    Q_EMIT dismissRequested();
}

} // namespace kestalunid
