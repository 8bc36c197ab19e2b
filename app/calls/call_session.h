#pragma once

// One call screen's engine: captures local media, keeps one peer connection per other
// joined participant, and exchanges "ready", "offer", "answer" and "ice" signals with them.
// Between two users only the one whose id sorts first offers; the other answers. Signals
// that arrive before capture wait and are replayed in order; candidates that arrive before
// a peer's remote description wait per user. Closing the session leaves the call running
// on the server; a new session for the same call captures and announces itself again.

#ifndef Q_MOC_RUN // moc cannot read <coroutine>
#include "base/async/lifetime.h"
#endif
#include "base/json/json.h"
#include "base/models/models.h"
#include "call_media.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <optional>

namespace kestalunid {

class CallChannel;

// The status line of a call at `now`: "Вызов…" while it rings, "Соединение…" until it is
// answered, then the elapsed time (mm:ss, or hh:mm:ss from one hour on).
QString callStatusText(const CallModel &call, const QDateTime &now);

class CallSession : public QObject {
    Q_OBJECT
public:
    // How long an offer may wait for its answer once the other side has announced itself
    // ("ready") before it counts as lost and is made again on a new connection.
    static constexpr int kAnswerWaitMs = 8000;
    static constexpr const char *kMicrophoneText = "Разрешите Kestalunid доступ к микрофону.";
    static constexpr const char *kCameraAndMicrophoneText = "Разрешите Kestalunid доступ к камере и микрофону.";
    static constexpr const char *kNoCameraText = "Камера не найдена: звонок идёт без видео.";
    static constexpr const char *kConnectionFailedText = "Не удалось установить соединение.";
    static constexpr const char *kConnectionLostText = "Соединение для звонка потеряно.";

    CallSession(CallChannel *channel, CallMedia *media, CallModel initialCall, QObject *parent = nullptr);
    ~CallSession() override;

    // Subscribes to the signals, takes the queued ones of this call, starts the ticker and
    // the preparation (capture, peers, "ready", the replay of queued signals).
    void open();
    // Stops listening, stops the local tracks, closes every peer. The call stays on the server.
    void close();

    CallModel call() const;
    bool isVideo() const { return call().kind == QLatin1String("video"); }
    QString statusLine() const;
    std::optional<QString> statusText() const { return m_statusText; }
    bool muted() const { return m_muted; }
    bool cameraOff() const { return m_cameraOff; }
    bool ending() const { return m_ending; }
    bool dismissed() const { return m_dismissed; }
    bool closed() const { return m_closed; }
    bool hasLocalStream() const { return m_localStream.has_value(); }
    std::optional<CaptureResult> localStream() const { return m_localStream; }
    // Users with a peer (and so a remote video cell), in the order the peers were made.
    QStringList remoteUsers() const { return m_peerOrder; }
    QStringList usersWithRemoteStream() const;
    QList<Json> iceServers() const { return m_iceServers; }

    void toggleMute();
    void toggleCamera();
    // Ends the call once: later calls do nothing. The session is dismissed whether the server
    // agreed or not.
    QCoro::Task<void> end();

    QCoro::Task<void> handleSignal(Json event);

    // Tests shorten the wait for an answer (kAnswerWaitMs).
    void setAnswerWait(int ms) { m_answerWaitMs = ms; }

Q_SIGNALS:
    // Anything the screen shows may have changed (also once a second for the elapsed time).
    void changed();
    // The screen should close (once).
    void dismissRequested();

private:
    QCoro::Task<void> prepare();
    QCoro::Task<void> syncPeers();
    void announceReady();
    CallPeer *ensurePeer(const QString &user);
    QCoro::Task<void> offer(QString user);
    void resetPeer(const QString &user);
    QCoro::Task<void> flushIce(QString user, QPointer<CallPeer> peer);
    QCoro::Task<void> runSignal(Json event);
    void stateChanged();
    void dismiss();
    void peerLost(const QString &user);
    bool isOtherParticipant(const QString &user) const;
    QStringList joinedOthers() const;
    void send(const QString &user, const Json &signal);
    void removePeer(const QString &user);
    void awaitAnswer(const QString &user);
    QCoro::Task<void> offerAgain(QString user);

    CallChannel *m_channel;
    CallMedia *m_media;
    CallModel m_initialCall;
    QList<Json> m_iceServers;
    QHash<QString, QPointer<CallPeer>> m_peers;
    QStringList m_peerOrder;
    QSet<QString> m_remoteStreams;
    QSet<QString> m_lostPeers;
    QHash<QString, QList<IceCandidate>> m_pendingIce;
    QSet<QString> m_remoteDescribed;
    QSet<QString> m_offered;
    std::optional<CaptureResult> m_localStream;
    QList<Json> m_queuedSignals;
    QTimer m_ticker;
    bool m_muted = false;
    bool m_cameraOff = false;
    bool m_ending = false;
    bool m_dismissed = false;
    bool m_opened = false;
    bool m_closed = false;
    int m_answerWaitMs = kAnswerWaitMs;
    std::optional<QString> m_statusText;
    Lifetime m_lifetime;
};

} // namespace kestalunid
