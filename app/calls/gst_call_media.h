#pragma once

// The media side of calls on GStreamer: webrtcbin peer connections (Opus audio, VP8 video,
// ICE by libnice) fed by one capture pipeline, and the decoded remote media played (audio)
// and handed to Qt video sinks (video). The default microphone and camera are found with the
// device monitor; a missing device leaves its track out, nothing is sent in its place.

#include "call_media.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVideoFrame>
#include <atomic>
#include <memory>
#include <mutex>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;

namespace kestalunid {

struct GstCallMediaSettings {
    // A source description in gst-launch syntax (e.g. "audiotestsrc is-live=true"); empty
    // means the default device, none when the machine has no such device.
    QString audioSource;
    QString videoSource;
    // Whether decoded remote audio goes to the default speaker.
    bool playAudio = true;
    int width = 1280;
    int height = 720;
    int framerate = 30;
    // Media that stopped arriving for this long (after it once arrived) counts as lost.
    int lostAfterMs = 4000;
};

// What one peer has received and decoded so far (read from any thread).
struct PeerMediaCounters {
    std::atomic<qint64> audioBuffers{0};
    std::atomic<qint64> videoBuffers{0};
    // The loudest sample (0…32767) of the latest decoded audio buffer.
    std::atomic<int> audioPeak{0};
    std::atomic<qint64> lastInboundMs{-1};
};

class GstCallMedia;
struct GstPeerContext;

class GstCallPeer : public CallPeer {
    Q_OBJECT
public:
    GstCallPeer(GstCallMedia *media, const QString &userId, const QList<Json> &iceServers, bool video, QObject *parent);
    ~GstCallPeer() override;

    QCoro::Task<QString> createOffer() override;
    QCoro::Task<QString> createAnswer() override;
    QCoro::Task<void> setLocalDescription(QString type, QString sdp) override;
    QCoro::Task<void> setRemoteDescription(QString type, QString sdp) override;
    QCoro::Task<void> addIceCandidate(IceCandidate candidate) override;
    void close() override;

    std::shared_ptr<PeerMediaCounters> counters() const { return m_counters; }
    // From the streaming threads, through the UI thread.
    void announceStream();
    void announceCandidate(int mlineIndex, const QString &candidate);

private:
    void checkInbound();

    GstCallMedia *m_media;
    QString m_user;
    std::shared_ptr<PeerMediaCounters> m_counters;
    GstElement *m_bin = nullptr;
    GstElement *m_webrtc = nullptr;
    GstPad *m_audioTeePad = nullptr;
    GstPad *m_videoTeePad = nullptr;
    QList<unsigned long> m_handlers;
    std::shared_ptr<GstPeerContext> m_context;
    QTimer m_watch;
    bool m_streamAnnounced = false;
    bool m_lostReported = false;
    bool m_closed = false;
};

class GstCallMedia : public CallMedia {
    Q_OBJECT
public:
    explicit GstCallMedia(GstCallMediaSettings settings = {}, QObject *parent = nullptr);
    ~GstCallMedia() override;

    // Whether GStreamer and the elements a call needs (webrtcbin, opus, vp8, nice) are there.
    static bool available(QString *missing = nullptr);

    QCoro::Task<CaptureResult> capture(bool video) override;
    CallPeer *createPeer(const QString &userId, const QList<Json> &iceServers, QObject *parent) override;
    void setAudioEnabled(bool enabled) override;
    void setVideoEnabled(bool enabled) override;
    void stop() override;
    void setVideoSink(const QString &userId, QVideoSink *sink) override;

    // Counters of the live peer for this user (null when there is none).
    std::shared_ptr<PeerMediaCounters> counters(const QString &userId) const;
    qint64 localVideoFrames() const { return m_localFrames.load(); }
    void countLocalFrame() { m_localFrames.fetch_add(1); }

    // Internal, for the peers: hands a decoded frame to the sink of `userId` on the UI thread.
    void deliverFrame(const QString &userId, const QVideoFrame &frame);
    bool wantsFrames(const QString &userId) const;
    GstElement *pipeline() const { return m_pipeline; }
    const GstCallMediaSettings &settings() const { return m_settings; }
    GstElement *audioTee() const { return m_audioTee; }
    GstElement *videoTee() const { return m_videoTee; }
    void forgetPeer(const QString &userId, GstCallPeer *peer);

private:
    GstElement *makeSource(const QString &description, const char *deviceClass);
    void teardown();

    GstCallMediaSettings m_settings;
    GstElement *m_pipeline = nullptr;
    GstElement *m_volume = nullptr;
    GstElement *m_audioTee = nullptr;
    GstElement *m_videoTee = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cameraOff;
    std::atomic<qint64> m_localFrames{0};
    QHash<QString, QPointer<GstCallPeer>> m_peers;
    QHash<QString, QPointer<QVideoSink>> m_sinks;
    bool m_videoCall = false;
    // Read by streaming threads: which users have a sink (local: the empty id).
    mutable std::mutex m_sinkMutex;
    QSet<QString> m_sinkUsers;
};

} // namespace kestalunid
