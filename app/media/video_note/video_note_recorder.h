#pragma once

// The state of the video-note recorder screen (QML type `VideoNoteRecorder`). `start()` opens
// the camera that faces the user (the first one when none says so); holding the record button
// records (`startRecording`, `updateRecording(dx)` while the finger moves, `finishRecording`
// when it is let go). The elapsed time grows by 100 ms on every tick of a 100 ms ticker and a
// recording ends by itself at 60 s. Sliding more than 80 to the left marks the take to be
// thrown away; a take of less than 600 ms is thrown away with a notice. A kept take ends the
// screen with `finished({path, durationUs, width, height})` (the size turned upright: the
// camera reports its pictures lying on their side). When the program stops being the active
// application the camera is let go (a take under way is lost) and opened again when it is
// active again.
//
// The cameras are the machine's; `setCameraSources` (tests) or the start option
// "videoNoteCameras" of the QML engine (a list of gst-launch descriptions, for window tests)
// puts test sources in their place.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlparserstatus.h>
#include <memory>
#include <optional>

#include "core/camera/video_note_camera.h"

class QVideoSink;

namespace kestalunid::media {

class VideoNoteRecorder : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // "preparing", "ready", "recording" or "finishing".
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(bool cameraReady READ cameraReady NOTIFY changed)
    Q_PROPERTY(bool recording READ recording NOTIFY changed)
    Q_PROPERTY(bool cancelling READ cancelling NOTIFY changed)
    Q_PROPERTY(bool finishing READ finishing NOTIFY changed)
    Q_PROPERTY(qint64 elapsedMs READ elapsedMs NOTIFY elapsedChanged)
    // The elapsed part of the 60 s, 0…1.
    Q_PROPERTY(double progress READ progress NOTIFY elapsedChanged)
    // The line above the circle: the elapsed time, "Отпустите, чтобы удалить" or "Видеосообщение".
    Q_PROPERTY(QString title READ title NOTIFY elapsedChanged)
    // Why the camera is not showing (empty while it shows or is being opened).
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(int cameraCount READ cameraCount NOTIFY changed)
    Q_PROPERTY(int cameraIndex READ cameraIndex NOTIFY changed)
    Q_PROPERTY(bool canSwitch READ canSwitch NOTIFY changed)
    // The preview's sink (a VideoOutput's `videoSink`).
    Q_PROPERTY(QObject *videoSink READ videoSinkObject WRITE setVideoSink NOTIFY videoSinkChanged)
    // Sources in place of the machine's cameras: a list of gst-launch descriptions (gallery
    // scenes); undefined for the machine's own.
    Q_PROPERTY(QVariant cameraSources READ cameraSourcesValue WRITE setCameraSourcesValue NOTIFY videoSinkChanged)
public:
    static constexpr qint64 kLimitMs = 60000;
    static constexpr qint64 kTickMs = 100;
    // Offset to the left (logical pixels) past which the take is to be thrown away.
    static constexpr double kCancelOffset = -80.0;

    explicit VideoNoteRecorder(QObject *parent = nullptr);
    // Lets go of the camera; a take under way is not returned.
    ~VideoNoteRecorder() override;

    void classBegin() override {}
    void componentComplete() override;

    QString state() const;
    bool cameraReady() const { return m_camera && m_camera->isInitialized(); }
    bool recording() const { return m_recording; }
    bool cancelling() const { return m_cancelling; }
    bool finishing() const { return m_finishing; }
    qint64 elapsedMs() const { return m_elapsedMs; }
    double progress() const;
    QString title() const;
    QString errorText() const { return m_errorText; }
    int cameraCount() const { return int(m_cameras.size()); }
    int cameraIndex() const { return m_index; }
    bool canSwitch() const { return cameraReady() && !m_recording && m_cameras.size() > 1; }
    QObject *videoSinkObject() const;
    void setVideoSink(QObject *sink);

    // Minutes, ":", two-digit seconds of the whole seconds, clamped to 0…5999 s (0:05, 99:59).
    Q_INVOKABLE static QString formatDuration(qint64 microseconds);

    // Opens the camera facing the user (the screen has opened).
    Q_INVOKABLE void start();
    // Opens a camera: the given index, or -1 for the one facing the user.
    Q_INVOKABLE void initialize(int index = -1);
    Q_INVOKABLE void switchCamera();
    Q_INVOKABLE void startRecording();
    // The finger's horizontal offset from where the press began.
    Q_INVOKABLE void updateRecording(double offsetX);
    Q_INVOKABLE void finishRecording();
    // The application became active (true) or stopped being so (false).
    Q_INVOKABLE void setApplicationActive(bool active);
    // The screen closes: the ticker stops and the camera is let go.
    Q_INVOKABLE void close();

    // Tests: sources in place of the machine's cameras (an empty list: no camera at all), and
    // the ticker's period.
    void setCameraSources(std::optional<QStringList> sources) { m_sources = std::move(sources); }
    // Tests: a ticker this fast counts 100 ms per timeout instead of reading the file's time,
    // so the 60-second limit comes within seconds.
    void setTickIntervalMs(int ms)
    {
        m_ticker.setInterval(ms);
        m_ticksCountTime = ms != int(kTickMs);
    }
    QVariant cameraSourcesValue() const { return m_sources ? QVariant(*m_sources) : QVariant(); }
    void setCameraSourcesValue(const QVariant &sources);

Q_SIGNALS:
    void changed();
    void elapsedChanged();
    void videoSinkChanged();
    void notice(const QString &text);
    // A kept take: {path, durationUs, width, height}.
    void finished(const QVariantMap &result);

private:
    void tick();
    qint64 recordedSoFar() const;
    void disposeCamera();
    void cameraFailed(const QString &code, const QString &description);
    void recordingStopped(const QString &path, bool keep, bool tooShort);
    void setElapsed(qint64 ms);

    std::optional<QStringList> m_sources;
    QList<CameraDevice> m_cameras;
    int m_index = 0;
    std::unique_ptr<VideoNoteCamera> m_camera;
    QPointer<QVideoSink> m_sink;
    QTimer m_ticker;
    bool m_ticksCountTime = false;
    qint64 m_elapsedMs = 0;
    bool m_recording = false;
    bool m_cancelling = false;
    bool m_finishing = false;
    bool m_closed = false;
    bool m_wasActive = true;
    QString m_errorText;
};

} // namespace kestalunid::media
