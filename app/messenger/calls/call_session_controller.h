#pragma once

// The call screen's state (QML type `CallSessionController`): the call engine of one call
// screen with the program's media, and what the screen shows of it (title, avatar, the status
// line, the remote video cells, mute and camera). Without a client state (gallery scenes) it
// shows the call it was handed.

#include "base/models/models.h"
#include "calls/call_channel.h"
#include "calls/call_media.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace kestalunid {
class AppState;
class CallSession;
} // namespace kestalunid

namespace kestalunid::messenger {

class CallSessionController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *appState READ appStateObject WRITE setAppState NOTIFY appStateChanged)
    // The call to show as the server sent it ({id, chatId, kind, status, participants, …}).
    Q_PROPERTY(QVariantMap call READ callMap WRITE setCall NOTIFY changed)
    Q_PROPERTY(QString callId READ callId NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    Q_PROPERTY(bool isVideo READ isVideo NOTIFY changed)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(bool cameraOff READ cameraOff NOTIFY changed)
    Q_PROPERTY(bool ending READ ending NOTIFY changed)
    Q_PROPERTY(bool hasLocalStream READ hasLocalStream NOTIFY changed)
    // One video cell per peer, in the order the peers were made.
    Q_PROPERTY(QStringList remoteUsers READ remoteUsers NOTIFY changed)
    // The participants whose media arrives on this screen (their peer has a remote stream).
    Q_PROPERTY(QStringList receivingFrom READ receivingFrom NOTIFY changed)
    // Gallery scenes: the peers and the local picture shown without a client state.
    Q_PROPERTY(QStringList previewPeers MEMBER m_previewPeers NOTIFY changed)
    Q_PROPERTY(bool previewLocalStream MEMBER m_previewLocalStream NOTIFY changed)
public:
    using MediaFactory = std::function<CallMedia *(QObject *parent)>;

    explicit CallSessionController(QObject *parent = nullptr);
    ~CallSessionController() override;

    // The media every new call screen uses (tests hand in test sources); null restores the
    // program's devices.
    static void setMediaFactory(MediaFactory factory);

    QObject *appStateObject() const;
    void setAppState(QObject *state);
    QVariantMap callMap() const { return m_callMap; }
    void setCall(const QVariantMap &call);

    QString callId() const { return m_call.id; }
    QString title() const;
    QString avatarUrl() const;
    QString statusLine() const;
    bool isVideo() const;
    bool muted() const;
    bool cameraOff() const;
    bool ending() const;
    bool hasLocalStream() const;
    QStringList remoteUsers() const;
    QStringList receivingFrom() const;

    CallSession *session() const { return m_session.get(); }
    CallMedia *media() const { return m_media; }

    // Starts the engine (capture, peers, signals) once both the state and the call are set.
    Q_INVOKABLE void open();
    // Stops the media and the peers; the call goes on (the active-call banner shows).
    Q_INVOKABLE void close();
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void toggleCamera();
    Q_INVOKABLE void end();
    // Where the video of `userId` (the local camera: an empty id) is drawn: a QVideoSink, e.g.
    // a VideoOutput's `videoSink`.
    Q_INVOKABLE void attachVideo(const QString &userId, QObject *videoSink);

Q_SIGNALS:
    void appStateChanged();
    void changed();
    // The screen should close (once).
    void dismissRequested();

private:
    QString me() const;

    QPointer<AppState> m_state;
    QVariantMap m_callMap;
    CallModel m_call;
    QStringList m_previewPeers;
    bool m_previewLocalStream = false;
    QPointer<CallMedia> m_media;
    QPointer<CallChannel> m_channel;
    std::unique_ptr<CallSession> m_session;
};

} // namespace kestalunid::messenger
