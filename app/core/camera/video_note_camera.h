#pragma once

// The camera of the video-note recorder, on GStreamer: one object per camera in use. It shows
// the camera's picture (640 × 480, the medium size) in a Qt video sink once `initialize()` has
// started it, and records that picture with the default microphone's sound into a temporary
// MPEG-4 file (H.264 and AAC). A recording runs in a pipeline of its own that starts from zero,
// so the file begins with the first frame; after a recording the preview goes on.
//
// The cameras are the device monitor's video sources; a list of gst-launch descriptions
// ("videotestsrc is-live=true") replaces them where a test needs a camera that always exists.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVideoFrame>
#include <atomic>

class QVideoSink;
typedef struct _GstElement GstElement;

namespace kestalunid::media {

struct CameraDevice {
    QString name;
    // The lens faces the user (a webcam above the screen does).
    bool facesUser = true;
    // A gst-launch description of the source; empty for a device of the monitor.
    QString launch;
    // The device's position in the monitor's list of video sources.
    int deviceIndex = -1;
};

// A failure of the camera: a short code ("camera", "CameraAccessDenied", "recorder") and the
// system's description of it (may be empty).
struct CameraFailure {
    QString code;
    QString description;
};

class VideoNoteCamera : public QObject {
    Q_OBJECT
public:
    // The cameras of this machine, or one camera per description when `sources` is given.
    static QList<CameraDevice> availableCameras(const std::optional<QStringList> &sources = std::nullopt);
    // Whether GStreamer has the parts a recording needs; names the first one missing.
    static bool canRecord(QString *missing = nullptr);

    explicit VideoNoteCamera(CameraDevice camera, QObject *parent = nullptr);
    // Disposes the camera; a recording under way is abandoned and its file deleted.
    ~VideoNoteCamera() override;

    // Opens the camera: `initializedChanged()` once its first picture has arrived, or
    // `failed(code, description)`.
    void initialize();
    bool isInitialized() const { return m_initialized; }
    // The size of the camera's pictures (as the sensor gives them, usually landscape); empty
    // until the first picture.
    QSize previewSize() const { return m_previewSize; }
    void setVideoSink(QVideoSink *sink);

    // Starts recording into a new temporary file; false (and `failure` set) when it cannot.
    // `recordingStarted(ms)` follows once the first picture has gone into the file, with the
    // length already recorded by then (the pipeline's running time: a busy machine may take
    // a moment to hand the first picture on).
    bool startRecording(CameraFailure *failure);
    bool isRecording() const { return m_recording; }
    // How much the file holds so far (the pipeline's running time), -1 when not recording.
    qint64 recordedMs() const;
    // Ends the recording: `recordingStopped(path)` once the file is complete (a file is
    // produced in every case, even when the camera failed meanwhile).
    void stopRecording();

    // Called from GStreamer's threads (not for screens).
    void framePulled(const QVideoFrame &frame);
    void busFailure(const QString &code, const QString &description);
    void busEndOfStream();
    void recordedFrameArrived(qint64 recordedMs);
    // Whether the sound track's end should be sent before a block of sound that ends at
    // `endNs` (running time): once, when the take has ended and the block reaches its end.
    bool soundBlockPassesTheEnd(qint64 endNs);

Q_SIGNALS:
    void initializedChanged();
    void failed(const QString &code, const QString &description);
    void recordingStarted(qint64 recordedMs);
    void recordingStopped(const QString &path);

private:
    void startPreview();
    bool startPipeline(bool record, CameraFailure *failure);
    void stopPipeline();
    void finishFile();

    CameraDevice m_camera;
    GstElement *m_pipeline = nullptr;
    QPointer<QVideoSink> m_sink;
    bool m_initialized = false;
    bool m_recording = false;
    bool m_stopping = false;
    QSize m_previewSize;
    QString m_path;
    QTimer m_stopWatch;
    // The running time at which the take ended (ns), -1 while it goes on; the sound track is
    // ended there, once.
    std::atomic<qint64> m_soundEndsAtNs{-1};
    std::atomic<bool> m_soundEnded{false};
    void endSound();
};

} // namespace kestalunid::media
