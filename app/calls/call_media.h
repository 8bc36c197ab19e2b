#pragma once

// The media side of a call as the call engine sees it: the local capture (microphone and,
// for video calls, camera), and one peer connection per other participant with its session
// descriptions, ICE candidates and remote media. The engine keeps every rule of the call
// (who offers, what is queued, when a peer is replaced); an implementation only moves media.
// Every signal is emitted on the thread that owns the object (the UI thread).

#include "base/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

class QVideoSink;

namespace kestalunid {

struct IceCandidate {
    QString candidate;
    std::optional<QString> sdpMid;
    std::optional<int> sdpMLineIndex;
    bool operator==(const IceCandidate &) const = default;
};

// What a capture produced. A missing device leaves its track out: the call still connects
// and receives the other side, it only sends nothing of that kind.
struct CaptureResult {
    bool audio = false;
    bool video = false;
};

class CallPeer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~CallPeer() override = default;

    virtual QCoro::Task<QString> createOffer() = 0;
    virtual QCoro::Task<QString> createAnswer() = 0;
    // type is "offer" or "answer". A description the media side cannot read fails.
    virtual QCoro::Task<void> setLocalDescription(QString type, QString sdp) = 0;
    virtual QCoro::Task<void> setRemoteDescription(QString type, QString sdp) = 0;
    virtual QCoro::Task<void> addIceCandidate(IceCandidate candidate) = 0;
    // Stops the connection; no signal comes from it afterwards.
    virtual void close() = 0;

Q_SIGNALS:
    void iceCandidate(const kestalunid::IceCandidate &candidate);
    // The first remote stream arrived (its video, when it has any, goes to the sink given to
    // the media for this user).
    void remoteStream();
    // Media from the other side stopped arriving for good (the other program went away).
    void lost();
};

class CallMedia : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~CallMedia() override = default;

    // Captures the microphone, and the camera when `video` is true. Fails when capture cannot
    // start at all.
    virtual QCoro::Task<CaptureResult> capture(bool video) = 0;
    // A new peer connection for `userId` that sends every captured track. Owned by the caller.
    // `iceServers` are objects with "urls" (a text or a list of texts), "username", "credential".
    virtual CallPeer *createPeer(const QString &userId, const QList<Json> &iceServers, QObject *parent) = 0;
    virtual void setAudioEnabled(bool enabled) = 0;
    virtual void setVideoEnabled(bool enabled) = 0;
    // Stops every local track.
    virtual void stop() = 0;

    // Where decoded video of a participant, or of the local camera (empty user id), is drawn.
    virtual void setVideoSink(const QString &userId, QVideoSink *sink) = 0;
};

} // namespace kestalunid
