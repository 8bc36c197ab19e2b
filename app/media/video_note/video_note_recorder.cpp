/*
 * Runs a camera take from preview to finished note and reports it by signals. start() opens a
 * camera; once it is ready startRecording() begins a take, a timer follows its length, and
 * finishRecording() stops it, called from outside or by the timer at the limit. The camera then
 * gives a path, and recordingStopped() either emits the result or removes the file. m_recording
 * stays true while m_finishing is set, so the flags are read together. close() and going inactive
 * destroy the camera and end the take; after close(), start() must come before another camera can
 * open.
 */
#include "video_note_recorder.h"

#include <QFile>
#include <QQmlEngine>
#include <QVideoSink>
#include <cmath>

namespace kestalunid::media {

namespace {

const QString kNoCamera = QStringLiteral("Камера не найдена");
const QString kAccessDenied = QStringLiteral("Разрешите доступ к камере и микрофону в настройках iPhone.");
const QString kCameraFailedPrefix = QStringLiteral("Не удалось включить камеру: ");
const QString kTooShort = QStringLiteral("Удерживайте кнопку, чтобы записать видеосообщение.");
const QString kCancelHint = QStringLiteral("Отпустите, чтобы удалить");

} // namespace

VideoNoteRecorder::VideoNoteRecorder(QObject *parent) : QObject(parent)
{
    // Just the interval is set here; the ticker starts with a take.
    m_ticker.setInterval(int(kTickMs));
    connect(&m_ticker, &QTimer::timeout, this, &VideoNoteRecorder::tick);
}

VideoNoteRecorder::~VideoNoteRecorder()
{
    m_ticker.stop();
    disposeCamera();
}

void VideoNoteRecorder::componentComplete()
{
    // Window tests name test sources in the start options of the engine.
    if (m_sources)
        return;
    if (QQmlEngine *engine = qmlEngine(this)) {
        const QVariant sources = engine->property("kestalunidStart").toMap().value(QStringLiteral("videoNoteCameras"));
        if (sources.isValid())
            m_sources = sources.toStringList();
    }
}

QString VideoNoteRecorder::state() const
{
    // Tested before m_recording, which is still true while the camera writes the end of the take.
    if (m_finishing)
        return QStringLiteral("finishing");
    if (m_recording)
        return QStringLiteral("recording");
    return cameraReady() ? QStringLiteral("ready") : QStringLiteral("preparing");
}

double VideoNoteRecorder::progress() const
{
    return std::clamp(double(m_elapsedMs) / double(kLimitMs), 0.0, 1.0);
}

QString VideoNoteRecorder::title() const
{
    if (!m_recording)
        return QStringLiteral("Видеосообщение");
    return m_cancelling ? kCancelHint : formatDuration(m_elapsedMs * 1000);
}

QObject *VideoNoteRecorder::videoSinkObject() const
{
    return m_sink.data();
}

void VideoNoteRecorder::setVideoSink(QObject *sink)
{
    auto *typed = qobject_cast<QVideoSink *>(sink);
    if (typed == m_sink)
        return;
    m_sink = typed;
    if (m_camera)
        m_camera->setVideoSink(typed);
    Q_EMIT videoSinkChanged();
}

void VideoNoteRecorder::setCameraSourcesValue(const QVariant &sources)
{
    // An invalid or null value removes the choice, while an empty list remains a choice of no
    // sources.
    if (sources.isValid() && !sources.isNull())
        m_sources = sources.toStringList();
    else
        m_sources.reset();
    Q_EMIT videoSinkChanged();
}

QString VideoNoteRecorder::formatDuration(qint64 microseconds)
{
    // 65400000 microseconds are 65 whole seconds and read "1:05". The cap of 5999 seconds keeps
    // the text at "99:59" or below.
    const qint64 seconds = std::clamp<qint64>(microseconds / 1000000, 0, 5999);
    return QString::number(seconds / 60) + QLatin1Char(':') + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void VideoNoteRecorder::start()
{
    m_closed = false;
    // -1 asks for the first camera that faces the user.
    initialize(-1);
}

void VideoNoteRecorder::initialize(int index)
{
    if (m_closed)
        return;
    // A list once found is kept, so switching goes through the same cameras in the same order; an
    // empty one is looked up again.
    if (m_cameras.isEmpty())
        m_cameras = VideoNoteCamera::availableCameras(m_sources);
    if (m_cameras.isEmpty()) {
        cameraFailed(QStringLiteral("camera"), kNoCamera);
        return;
    }
    if (index < 0) {
        index = -1;
        for (int i = 0; i < m_cameras.size() && index < 0; ++i)
            if (m_cameras.at(i).facesUser)
                index = i;
    }
    // With no camera facing the user the index is still -1 and becomes 0, the first camera. The
    // list is not empty here, so the range is valid.
    m_index = std::clamp(index, 0, int(m_cameras.size()) - 1);

    auto next = std::make_unique<VideoNoteCamera>(m_cameras.at(m_index));
    next->setVideoSink(m_sink);
    // Connected before initialize(), so that a failure reported during that call is heard. The old
    // camera is destroyed first, before the new one is initialized.
    connect(next.get(), &VideoNoteCamera::initializedChanged, this, &VideoNoteRecorder::changed);
    connect(next.get(), &VideoNoteCamera::failed, this, &VideoNoteRecorder::cameraFailed);
    disposeCamera();
    m_camera = std::move(next);
    // The text of an earlier failure goes; a camera that fails to start says so at once.
    m_errorText.clear();
    Q_EMIT changed();
    m_camera->initialize();
}

void VideoNoteRecorder::cameraFailed(const QString &code, const QString &description)
{
    if (m_recording) {
        // the camera went away under a take: the take is lost
        m_ticker.stop();
        m_recording = false;
        m_cancelling = false;
        setElapsed(0);
        Q_EMIT notice(description.isEmpty() ? code : description);
    }
    if (code == QLatin1String("CameraAccessDenied"))
        m_errorText = kAccessDenied;
    else
        m_errorText = kCameraFailedPrefix + (description.isEmpty() ? code : description);
    Q_EMIT changed();
}

void VideoNoteRecorder::switchCamera()
{
    if (m_recording || m_cameras.size() <= 1)
        return;
    // Goes round the list: with three cameras, index 2 is followed by 0.
    initialize((m_index + 1) % int(m_cameras.size()));
}

void VideoNoteRecorder::startRecording()
{
    if (!cameraReady() || m_finishing || m_recording)
        return;
    CameraFailure failure;
    // A refused start leaves the flags alone, so the state stays "ready" and the user can try
    // again.
    if (!m_camera->startRecording(&failure)) {
        Q_EMIT notice(failure.description.isEmpty() ? failure.code : failure.description);
        return;
    }
    m_recording = true;
    m_cancelling = false;
    m_elapsedMs = 0;
    // The ticker runs from the take's first picture, so that the time counted is the file's.
    connect(m_camera.get(), &VideoNoteCamera::recordingStarted, this, [this](qint64 recordedMs) {
        if (!m_recording || m_finishing)
            return;
        // Rounded down to whole steps: were the step 100 ms, 250 would become 200. The upper bound
        // leaves at least one step before the limit, so a tick and not this slot ends the take.
        setElapsed(std::clamp<qint64>(recordedMs / kTickMs * kTickMs, 0, kLimitMs - kTickMs));
        m_ticker.start();
    }, Qt::SingleShotConnection);
    Q_EMIT changed();
    Q_EMIT elapsedChanged();
}

void VideoNoteRecorder::tick()
{
    if (!m_recording)
        return;
    setElapsed(recordedSoFar());
    // Reaching the limit ends the take just as letting go does, with the same checks.
    if (m_elapsedMs >= kLimitMs)
        finishRecording();
}

qint64 VideoNoteRecorder::recordedSoFar() const
{
    // The take's length is what the file holds, in the ticker's steps: a ticker that counted
    // its own timeouts fell behind whenever the UI thread was busy.
    const qint64 recorded = m_camera && !m_ticksCountTime ? m_camera->recordedMs() : -1;
    // Without a measured length the count grows by one step per call and stops at the limit.
    if (recorded < 0)
        return std::min(m_elapsedMs + kTickMs, kLimitMs);
    // The lower bound is the time already shown, so the clock does not run backwards when the
    // camera reports less.
    return std::clamp(recorded / kTickMs * kTickMs, m_elapsedMs, kLimitMs);
}

void VideoNoteRecorder::updateRecording(double offsetX)
{
    if (!m_recording)
        return;
    // The flag follows the finger both ways: moving back past the offset keeps the take again.
    // Signals go out just when the side changes.
    const bool cancelling = offsetX < kCancelOffset;
    if (cancelling == m_cancelling)
        return;
    m_cancelling = cancelling;
    Q_EMIT changed();
    Q_EMIT elapsedChanged();
}

void VideoNoteRecorder::finishRecording()
{
    // The limit and the user's release can both ask for the end; the second request is dropped.
    if (!m_recording || m_finishing)
        return;
    // An inactive ticker means that no first picture has come, so the time stays as it was and is
    // not stepped up.
    if (m_ticker.isActive() && !m_ticksCountTime)
        setElapsed(recordedSoFar()); // up to the moment of letting go
    m_finishing = true;
    m_ticker.stop();
    // 599 ms make 599000 and are too short; 600 ms make 600000 and are kept.
    const bool tooShort = m_elapsedMs * 1000 <= 599999;
    const bool keep = !m_cancelling && !tooShort;
    Q_EMIT changed();
    VideoNoteCamera *camera = m_camera.get();
    if (!camera) {
        // With no camera there is no file, so this goes straight to the discarding branch and the
        // state does not hang in "finishing".
        recordingStopped(QString(), false, tooShort && !m_cancelling);
        return;
    }
    connect(camera, &VideoNoteCamera::recordingStopped, this, [this, camera, keep, tooShort](const QString &path) {
        // Drops this one-time handler with the others, or the next take would run it again with
        // the old keep value. The two lasting connections are then made anew.
        camera->disconnect(this, nullptr);
        connect(camera, &VideoNoteCamera::initializedChanged, this, &VideoNoteRecorder::changed);
        connect(camera, &VideoNoteCamera::failed, this, &VideoNoteRecorder::cameraFailed);
        recordingStopped(path, keep, tooShort && !m_cancelling);
    });
    camera->stopRecording();
}

void VideoNoteRecorder::recordingStopped(const QString &path, bool keep, bool tooShort)
{
    if (m_closed) {
        // After close() nobody receives the note, so its file is removed and no signal is sent.
        if (!path.isEmpty())
            QFile::remove(path);
        m_finishing = false;
        return;
    }
    if (!keep || path.isEmpty()) {
        if (!path.isEmpty())
            QFile::remove(path); // the take was thrown away
        m_recording = false;
        m_cancelling = false;
        m_elapsedMs = 0;
        // A take cancelled by sliding gives no notice, since the caller passes tooShort just for
        // takes that were not cancelled.
        if (tooShort)
            Q_EMIT notice(kTooShort);
        m_finishing = false;
        Q_EMIT changed();
        Q_EMIT elapsedChanged();
        return;
    }
    // The camera reports its size lying on its side: the note stands upright.
    const QSize preview = m_camera ? m_camera->previewSize() : QSize();
    // The sides are swapped: a preview of 640x480 gives a note 480 wide and 640 high. An unknown
    // size falls back to a 480 square.
    const int width = preview.isEmpty() ? 480 : preview.height();
    const int height = preview.isEmpty() ? 480 : preview.width();
    const QVariantMap result{
        {QStringLiteral("path"), path},
        {QStringLiteral("durationUs"), m_elapsedMs * 1000},
        {QStringLiteral("width"), width},
        {QStringLiteral("height"), height},
    };
    m_finishing = false;
    Q_EMIT changed();
    Q_EMIT finished(result);
}

void VideoNoteRecorder::setApplicationActive(bool active)
{
    if (active == m_wasActive)
        return;
    m_wasActive = active;
    if (!active) {
        // The camera is given up with its take while the application is inactive, and the flags
        // are reset so that no finishing state waits for a signal from a destroyed camera.
        m_ticker.stop();
        const bool wasRecording = m_recording;
        m_recording = false;
        m_cancelling = false;
        m_finishing = false;
        disposeCamera();
        if (wasRecording)
            setElapsed(0);
        Q_EMIT changed();
    } else if (!m_closed) {
        // Comes back with the camera that was in use; a closed recorder stays closed.
        initialize(m_index);
    }
}

void VideoNoteRecorder::close()
{
    // Set first, because it makes initialize() return at once until start() clears it.
    m_closed = true;
    m_ticker.stop();
    m_recording = false;
    m_cancelling = false;
    m_finishing = false;
    disposeCamera();
    setElapsed(0);
    Q_EMIT changed();
}

void VideoNoteRecorder::disposeCamera()
{
    if (!m_camera)
        return;
    // Cut before destruction, so that signals sent while the camera goes do not reach this object.
    m_camera->disconnect(this);
    m_camera.reset(); // a take under way is deleted with it
}

void VideoNoteRecorder::setElapsed(qint64 ms)
{
    // An unchanged time sends no signal, so repeated reads within one step do not disturb the
    // bindings.
    if (ms == m_elapsedMs)
        return;
    m_elapsedMs = ms;
    Q_EMIT elapsedChanged();
}

} // namespace kestalunid::media
