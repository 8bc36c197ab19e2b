/*
 * Lets a test drive the call engine without devices, a network or a server. FakeMedia hands out
 * FakePeer objects that write into its own log, so the order of steps across several peers can be
 * compared as one list, while FakeChannel keeps sent signals and hands out queued ones. A test
 * sets the public fields to choose results and failures, then calls the small helpers that emit
 * what a real peer or channel would report. The coroutines run to their end without suspending,
 * except for a capture that is held.
 */
#pragma once

// A media side and a client state for the call engine that only record what they are asked:
// every peer operation goes into one shared log ("b offer", "b remote offer sdp-1", …).

#include "base/api/api_failure.h"
#include "calls/call_channel.h"
#include "calls/call_media.h"

#include <QCoroFuture>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QStringList>
#include <memory>

namespace kestalunid::testing {

class FakePeer : public CallPeer {
    Q_OBJECT
public:
    // The log is borrowed, not owned: it must outlive the peer's last recorded operation.
    FakePeer(QString user, QStringList *log, QObject *parent) : CallPeer(parent), m_user(std::move(user)), m_log(log) {}

    QCoro::Task<QString> createOffer() override
    {
        record(QStringLiteral("offer"));
        // Offers and answers share one counter, so descriptions from one peer never repeat: for
        // user b, an offer followed by an answer gives offer-b-1 and answer-b-2.
        co_return QStringLiteral("offer-%1-%2").arg(m_user).arg(++m_made);
    }
    QCoro::Task<QString> createAnswer() override
    {
        record(QStringLiteral("answer"));
        co_return QStringLiteral("answer-%1-%2").arg(m_user).arg(++m_made);
    }
    QCoro::Task<void> setLocalDescription(QString type, QString sdp) override
    {
        record(QStringLiteral("local ") + type + QLatin1Char(' ') + sdp);
        co_return;
    }
    QCoro::Task<void> setRemoteDescription(QString type, QString sdp) override
    {
        // A description starting with "bad" is refused before it is recorded, so the log holds
        // only accepted ones. The exception reaches the caller when it awaits the task.
        if (sdp.startsWith(QLatin1String("bad")))
            throw ApiFailure(QStringLiteral("Неверное описание соединения."));
        record(QStringLiteral("remote ") + type + QLatin1Char(' ') + sdp);
        co_return;
    }
    QCoro::Task<void> addIceCandidate(IceCandidate candidate) override
    {
        // A missing mid or line index is written as "-", which keeps it distinct from index 0: "b
        // ice cand 0 -" has a mid but no index.
        record(QStringLiteral("ice ") + candidate.candidate + QLatin1Char(' ') + candidate.sdpMid.value_or(QStringLiteral("-"))
               + QLatin1Char(' ') + (candidate.sdpMLineIndex ? QString::number(*candidate.sdpMLineIndex) : QStringLiteral("-")));
        co_return;
    }
    void close() override
    {
        // Closing again is allowed and adds no second entry, so the log shows when the peer first
        // closed.
        if (!m_closed)
            record(QStringLiteral("close"));
        m_closed = true;
    }

    void gather(const QString &candidate) { Q_EMIT iceCandidate(IceCandidate{candidate, QStringLiteral("0"), 0}); }
    void streamArrives() { Q_EMIT remoteStream(); }
    void goQuiet() { Q_EMIT lost(); }
    bool closed() const { return m_closed; }

private:
    void record(const QString &what) { m_log->append(m_user + QLatin1Char(' ') + what); }
    QString m_user;
    QStringList *m_log;
    int m_made = 0;
    bool m_closed = false;
};

class FakeMedia : public CallMedia {
    Q_OBJECT
public:
    QStringList log;
    // What capture reports as obtained. An audio-only capture clears the video flag in its copy
    // and leaves this field alone.
    CaptureResult devices{true, true};
    bool captureFails = false;
    // While set, capture waits until `finishCapture`.
    bool holdCapture = false;
    // Every call is kept in order, so a test can see repeated or superfluous switches and not just
    // the last state.
    QList<bool> audioEnabled;
    QList<bool> videoEnabled;
    int stops = 0;
    // The latest peer for each user; a new one replaces the old entry. QPointer turns null when
    // the peer's parent deletes it.
    QHash<QString, QPointer<FakePeer>> peers;
    QList<QList<Json>> iceServersGiven;

    // The request is logged first, then the hold is waited out, and only then is captureFails
    // read. A test can therefore hold a capture, set the failure and release it to get a late
    // error.
    QCoro::Task<CaptureResult> capture(bool video) override
    {
        log.append(video ? QStringLiteral("capture video") : QStringLiteral("capture audio"));
        if (holdCapture) {
            m_hold = std::make_unique<QPromise<int>>();
            m_hold->start();
            QFuture<int> held = m_hold->future();
            co_await held;
        }
        if (captureFails)
            throw ApiFailure(QStringLiteral("Нет доступа к устройству."));
        CaptureResult result = devices;
        if (!video)
            result.video = false;
        co_return result;
    }
    // Call this only after a held capture has started, since the promise is created there.
    void finishCapture()
    {
        m_hold->addResult(0);
        m_hold->finish();
    }
    CallPeer *createPeer(const QString &userId, const QList<Json> &iceServers, QObject *parent) override
    {
        log.append(userId + QStringLiteral(" new"));
        iceServersGiven.append(iceServers);
        auto *peer = new FakePeer(userId, &log, parent);
        peers.insert(userId, peer);
        return peer;
    }
    void setAudioEnabled(bool enabled) override { audioEnabled.append(enabled); }
    void setVideoEnabled(bool enabled) override { videoEnabled.append(enabled); }
    void stop() override { ++stops; }
    void setVideoSink(const QString &, QVideoSink *) override {}

private:
    std::unique_ptr<QPromise<int>> m_hold;
};

struct SentSignal {
    QString target;
    Json signal;
};

class FakeChannel : public CallChannel {
    Q_OBJECT
public:
    QString me;
    QList<CallModel> calls;
    QList<SentSignal> sent;
    QList<Json> pending;
    QHash<QString, bool> online;
    bool ready = true;
    bool subscribed = false;
    int ends = 0;
    bool endFails = false;
    std::optional<QList<Json>> iceServers; // nullopt: the request fails

    QString currentUserId() const override { return me; }
    std::optional<CallModel> findCall(const QString &callId) const override
    {
        for (const CallModel &call : calls)
            if (call.id == callId)
                return call;
        return std::nullopt;
    }
    void sendSignal(const QString &, const QString &targetUserId, const Json &signal) override
    {
        // The check comes before the append, so sent lists only signals that went through.
        if (!ready)
            throw ApiFailure(QStringLiteral("Соединение для звонка потеряно."));
        sent.append({targetUserId, signal});
    }
    void subscribe() override { subscribed = true; }
    void unsubscribe() override { subscribed = false; }
    QList<Json> takePendingSignals(const QString &callId) override
    {
        QList<Json> taken;
        // Walking backwards keeps the remaining indices valid while takeAt removes items, and
        // prepend restores arrival order. With x1, y1, x2 queued, asking for call x takes x2, then
        // x1, returns x1, x2 and leaves y1.
        for (qsizetype i = pending.size() - 1; i >= 0; --i)
            if (pending[i].value("callId", std::string()) == toStd(callId))
                taken.prepend(pending.takeAt(i));
        return taken;
    }
    QCoro::Task<QList<Json>> loadIceServers() override
    {
        if (!iceServers)
            throw ApiFailure(QStringLiteral("Сервер недоступен."));
        co_return QList<Json>(*iceServers);
    }
    QCoro::Task<void> endCall(QString) override
    {
        // Counted before the failure, so ends includes requests that failed.
        ++ends;
        if (endFails)
            throw ApiFailure(QStringLiteral("Сервер недоступен."));
        co_return;
    }
    std::optional<bool> isOnline(const QString &userId) const override
    {
        // A user not in the table is unknown, which differs from a user known to be offline.
        if (!online.contains(userId))
            return std::nullopt;
        return online.value(userId);
    }

    // Emits at once, regardless of subscribed and without going through pending.
    void deliver(const Json &event) { Q_EMIT signalArrived(event); }
    void notify() { Q_EMIT changed(); }
};

} // namespace kestalunid::testing
