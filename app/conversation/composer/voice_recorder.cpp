/*
 * Records a voice message from the default microphone into a temporary file and sends it to the
 * current chat. toggle() starts or finishes a recording; finish() and abort() note in m_afterStop
 * what should happen to the file and then stop the recorder. Because stopping may complete later,
 * recorderStopped() is where the file is either deleted or passed to sendFile(), whose coroutine
 * reports to finishSend(). A recording that could not be uploaded is kept as the single unsent
 * file, for retry() or discard().
 */
#include "voice_recorder.h"

#include "base/api/api_failure.h"
#include "base/async/off_thread.h"
#include "core/app_state.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QUrl>

namespace kestalunid::conversation {

namespace {

const QString kTooShort = QStringLiteral("Голосовое сообщение получилось слишком коротким.");
const QString kNoMicrophone = QStringLiteral("Микрофон не найден. Подключите его и попробуйте снова.");
const QString kMicrophoneGone = QStringLiteral("Микрофон отключён, запись остановлена.");
const QString kRecorderFailed = QStringLiteral("Не удалось записать голосовое сообщение.");

// Runs on copies of the chat id, path and duration, and tests both pointers after waiting, since
// either object may be deleted meanwhile.
QCoro::Task<void> sendVoiceTask(QPointer<VoiceRecorder> self, QPointer<AppState> state, QString chatId, QString path,
                                qint64 durationMs)
{
    QString failure;
    // Separates a failed upload, after which the file is kept for retry(), from a failed post,
    // where the file is already deleted.
    bool uploaded = false;
    try {
        QFuture<QByteArray> reading = runOffThread([path] {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw ApiFailure(QStringLiteral("Не удалось прочитать запись."));
            return file.readAll();
        });
        QByteArray bytes = co_await takeOffThreadResult(std::move(reading));
        if (bytes.isEmpty())
            throw ApiFailure(kTooShort);
        if (!state)
            co_return;
        const MessageAttachment attachment = co_await state->uploadChatAttachment(
            chatId, std::move(bytes), QStringLiteral("audio/mp4"), QStringLiteral("Голосовое сообщение.m4a"), durationMs);
        // The server holds the sound now: a post that fails leaves a failed message to retry.
        uploaded = true;
        QFile::remove(path);
        if (!state)
            co_return;
        co_await state->sendAttachment(chatId, attachment, QStringLiteral("voice"));
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // A recording that never reached the server is the only copy of it: it stays for a retry.
    const bool keep = !failure.isEmpty() && !uploaded && failure != kTooShort && QFile::exists(path);
    // With the recorder gone no one is left to offer a retry, so a file that would have been kept
    // is deleted instead of staying in the temporary folder.
    if (self)
        self->finishSend(failure, keep ? path : QString(), durationMs);
    else if (keep)
        QFile::remove(path);
}

} // namespace

VoiceRecorder::VoiceRecorder(QObject *parent) : QObject(parent)
{
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, [this] {
        // Once the recorder has reported a duration, the ticker stops adding seconds, otherwise
        // the same sound would be counted twice.
        if (!m_soundReported)
            setRecordedMs(m_recordedMs + 1000);
        // The device list is looked at on every tick too: not every audio system tells
        // when a microphone goes away.
        devicesChanged();
    });
}

VoiceRecorder::~VoiceRecorder()
{
    m_ticker.stop();
    if (!m_unsentPath.isEmpty())
        QFile::remove(m_unsentPath);
    if (m_recorder && m_recorder->recorderState() != QMediaRecorder::StoppedState) {
        // During a recording m_afterStop is Nothing, so a stop signalled from here makes
        // recorderStopped() return early, and m_path still names the file to delete.
        m_recorder->stop();
        if (!m_path.isEmpty())
            QFile::remove(m_path);
    }
    if (m_recorder)
        m_recorder->disconnect(this);
}

QObject *VoiceRecorder::appStateObject() const
{
    return m_state.data();
}

void VoiceRecorder::setAppState(QObject *state)
{
    auto *next = qobject_cast<AppState *>(state);
    if (next == m_state)
        return;
    m_state = next;
    Q_EMIT appStateChanged();
}

void VoiceRecorder::setChatId(const QString &chatId)
{
    if (chatId == m_chatId)
        return;
    // The empty text drops the running recording without a notice.
    if (m_recording)
        abort(QString());
    discard(); // a failed recording belongs to the chat it was made in
    m_chatId = chatId;
    Q_EMIT chatIdChanged();
}

QString VoiceRecorder::newFilePath()
{
    // The name carries the UTC time in milliseconds times 1000: 1700000000123 gives
    // "kestalunid-voice-1700000000123000.m4a".
    return QDir::tempPath() + QStringLiteral("/kestalunid-voice-")
        + QString::number(QDateTime::currentDateTimeUtc().toMSecsSinceEpoch() * 1000) + QStringLiteral(".m4a");
}

void VoiceRecorder::toggle()
{
    // Busy covers both the wait for the recorder to close its file and the upload, so no new
    // recording starts during either.
    if (m_busy)
        return;
    if (m_recording)
        finish();
    else
        start();
}

void VoiceRecorder::retry()
{
    if (m_busy || m_recording || m_unsentPath.isEmpty())
        return;
    const QString path = m_unsentPath;
    const qint64 durationMs = m_unsentMs;
    // Cleared without deleting the file, which now belongs to the send. If that fails before the
    // upload is done, finishSend() puts the path back through setUnsent().
    m_unsentPath.clear();
    Q_EMIT unsentChanged();
    sendFile(path, durationMs);
}

void VoiceRecorder::discard()
{
    if (m_unsentPath.isEmpty())
        return;
    QFile::remove(m_unsentPath);
    m_unsentPath.clear();
    m_unsentMs = 0;
    Q_EMIT unsentChanged();
}

void VoiceRecorder::setUnsent(const QString &path, qint64 durationMs)
{
    // The same path must return here, or the removal below would delete the very file to be kept.
    // A different path replaces the old file, so at most one unsent recording exists.
    if (path == m_unsentPath)
        return;
    if (!m_unsentPath.isEmpty())
        QFile::remove(m_unsentPath);
    m_unsentPath = path;
    m_unsentMs = durationMs;
    Q_EMIT unsentChanged();
}

void VoiceRecorder::start()
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    // Tested before discard(), so a missing microphone does not cost the user an earlier unsent
    // recording.
    if (device.isNull()) {
        Q_EMIT notice(kNoMicrophone);
        return;
    }
    discard(); // a new recording takes the place of the one that did not go
    releaseRecorder();
    m_session = std::make_unique<QMediaCaptureSession>();
    m_input = std::make_unique<QAudioInput>(device);
    m_recorder = std::make_unique<QMediaRecorder>();
    m_session->setAudioInput(m_input.get());
    m_session->setRecorder(m_recorder.get());
    m_deviceId = device.id();

    QMediaFormat format(QMediaFormat::Mpeg4Audio);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    m_recorder->setMediaFormat(format);
    m_recorder->setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
    m_recorder->setAudioBitRate(96000);
    m_recorder->setAudioSampleRate(44100);
    m_recorder->setAudioChannelCount(2);
    m_path = newFilePath();
    m_recorder->setOutputLocation(QUrl::fromLocalFile(m_path));

    connect(m_recorder.get(), &QMediaRecorder::recorderStateChanged, this, [this](QMediaRecorder::RecorderState state) {
        if (state == QMediaRecorder::StoppedState)
            recorderStopped();
    });
    connect(m_recorder.get(), &QMediaRecorder::errorOccurred, this, [this](QMediaRecorder::Error, const QString &) {
        if (m_recording)
            abort(kRecorderFailed);
    });
    // The seconds count the recorded sound as the recorder reports it (its capture takes a
    // moment to start and then catches up), so that the ticks and the sound agree; the
    // one-second ticker counts on its own only while the recorder reports nothing.
    connect(m_recorder.get(), &QMediaRecorder::durationChanged, this, [this](qint64 duration) {
        // Reports before setRecording(true) or after finish() and abort() are ignored, so they
        // cannot alter a count that has been reset or already taken.
        if (!m_recording)
            return;
        m_soundReported = true;
        // Integer division cuts to whole seconds: 2750 becomes 2000. The comparison below keeps
        // the shown time from running backwards.
        const qint64 whole = duration / 1000 * 1000;
        if (whole > m_recordedMs)
            setRecordedMs(whole);
    });
    // The recorder is the parent, so the device watcher is deleted together with it.
    auto *devices = new QMediaDevices(m_recorder.get());
    connect(devices, &QMediaDevices::audioInputsChanged, this, &VoiceRecorder::devicesChanged);

    m_afterStop = AfterStop::Nothing;
    m_recorder->record();
    // An error raised inside record() is passed over by the errorOccurred handler, since
    // m_recording is still false; it is picked up here instead.
    if (m_recorder->error() != QMediaRecorder::NoError) {
        m_recorder->disconnect(this);
        m_recorder.reset();
        releaseRecorder();
        QFile::remove(m_path);
        m_path.clear();
        Q_EMIT notice(kRecorderFailed);
        return;
    }
    setRecordedMs(0);
    m_soundReported = false;
    m_ticker.start();
    setRecording(true);
}

void VoiceRecorder::finish()
{
    m_ticker.stop();
    // Taken now because finishSend() sets m_recordedMs back to 0, while the file may be closed
    // only later.
    m_sendMs = m_recordedMs;
    setRecording(false);
    setBusy(true);
    // Set before stop(), whose state change may call recorderStopped() at once. If the recorder
    // has already stopped, no further signal will come, so that method is called directly.
    m_afterStop = AfterStop::Send;
    if (m_recorder && m_recorder->recorderState() != QMediaRecorder::StoppedState)
        m_recorder->stop();
    else
        recorderStopped();
}

void VoiceRecorder::cancel()
{
    if (!m_recording)
        return;
    abort(QString());
}

void VoiceRecorder::abort(const QString &message)
{
    m_ticker.stop();
    m_afterStop = AfterStop::Discard;
    // Must precede stop(): with m_recording false, errors and device checks during the stop cannot
    // enter abort() again.
    setRecording(false);
    setRecordedMs(0);
    if (m_recorder && m_recorder->recorderState() != QMediaRecorder::StoppedState)
        m_recorder->stop();
    else
        recorderStopped();
    if (!message.isEmpty())
        Q_EMIT notice(message);
}

void VoiceRecorder::recorderStopped()
{
    const AfterStop next = m_afterStop;
    // Reset on entry so that one request is carried out once, even if another stop is reported.
    m_afterStop = AfterStop::Nothing;
    const QString path = m_path;
    // The recorder stopped without finish() or abort() asking. m_path is left in place, so
    // whichever of them comes next can still deal with the file.
    if (next == AfterStop::Nothing)
        return;
    m_path.clear();
    // This may be running inside a signal of m_recorder, and deleting the sender there would pull
    // it away under its own call. The queued call waits until control is back in the event loop.
    if (m_recorder)
        QMetaObject::invokeMethod(this, [this] { releaseRecorder(); }, Qt::QueuedConnection);
    Q_EMIT stopped(path);
    if (next == AfterStop::Discard) {
        if (!path.isEmpty())
            QFile::remove(path);
        return;
    }
    // Send: the ticker's count of whole seconds is the duration.
    if (path.isEmpty() || m_sendMs < 500 || !QFile::exists(path)) {
        if (!path.isEmpty())
            QFile::remove(path);
        finishSend(kTooShort);
        return;
    }
    sendFile(path, m_sendMs);
}

void VoiceRecorder::sendFile(const QString &path, qint64 durationMs)
{
    if (!m_state || m_chatId.isEmpty()) {
        QFile::remove(path);
        finishSend(QString());
        return;
    }
    // Already set when coming from finish(), where this changes nothing; retry() relies on it.
    setBusy(true);
    sendVoiceTask(QPointer<VoiceRecorder>(this), m_state, m_chatId, path, durationMs);
}

void VoiceRecorder::finishSend(const QString &failure, const QString &keptPath, qint64 durationMs)
{
    // Busy is cleared and the kept file stored before the signals below, so a handler of notice()
    // can already call retry().
    setBusy(false);
    setRecordedMs(0);
    if (!keptPath.isEmpty())
        setUnsent(keptPath, durationMs);
    if (failure.isEmpty())
        Q_EMIT sent();
    else
        Q_EMIT notice(failure);
}

void VoiceRecorder::devicesChanged()
{
    if (!m_recording)
        return;
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();

    // Compares with the device chosen in start(), not the current default, so switching the
    // default microphone does not end a recording. An empty list counts as gone.
    const bool present = std::any_of(inputs.cbegin(), inputs.cend(),
                                     [this](const QAudioDevice &device) { return device.id() == m_deviceId; });
    if (!present)
        abort(kMicrophoneGone);
}

void VoiceRecorder::releaseRecorder()
{
    // The queued call from recorderStopped() can arrive after start() has made a new recorder;
    // this test also keeps it from deleting one that is running.
    if (m_recorder && m_recorder->recorderState() != QMediaRecorder::StoppedState)
        return; // still closing its file: released once it has
    if (m_recorder)
        m_recorder->disconnect(this);
    m_recorder.reset();
    m_input.reset();
    m_session.reset();
}

void VoiceRecorder::setRecording(bool recording)
{
    if (recording == m_recording)
        return;
    m_recording = recording;
    Q_EMIT recordingChanged();
}

void VoiceRecorder::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void VoiceRecorder::setRecordedMs(qint64 ms)
{
    if (ms == m_recordedMs)
        return;
    m_recordedMs = ms;
    Q_EMIT recordedMsChanged();
}

} // namespace kestalunid::conversation
