#pragma once

// Records a voice message and sends it (QML type `VoiceRecorder`). `toggle()` starts a
// recording into a new temporary file (AAC-LC in MPEG-4: 96 kbit/s, 44.1 kHz, two channels,
// the sound as the microphone gives it, with no gain control, echo cancelling or noise
// suppression added) or finishes the running one: it is uploaded with the duration the
// one-second ticker counted and sent as a "voice" message (the seconds follow the sound the
// recorder reports once it reports any, so that a slow start of the capture does not make the
// count run ahead of the sound). A recording stopped before the
// first tick is too short; `cancel()` drops the recording. A microphone that goes away, or
// a recorder error, stops the recording with a notice and sends nothing.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

class QAudioInput;
class QMediaCaptureSession;
class QMediaRecorder;

namespace kestalunid {
class AppState;
}

namespace kestalunid::conversation {

class VoiceRecorder : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *appState READ appStateObject WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)
    Q_PROPERTY(bool recording READ recording NOTIFY recordingChanged)
    // Finishing: the recording is being closed, uploaded and sent.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // Whole seconds counted by the ticker, in milliseconds.
    Q_PROPERTY(qint64 recordedMs READ recordedMs NOTIFY recordedMsChanged)
    // A finished recording whose upload failed: kept until it is sent again or dropped.
    Q_PROPERTY(bool unsent READ unsent NOTIFY unsentChanged)
public:
    explicit VoiceRecorder(QObject *parent = nullptr);
    // Releases the recorder; a running recording is dropped, not sent.
    ~VoiceRecorder() override;

    QObject *appStateObject() const;
    void setAppState(QObject *state);
    QString chatId() const { return m_chatId; }
    void setChatId(const QString &chatId);
    bool recording() const { return m_recording; }
    bool busy() const { return m_busy; }
    qint64 recordedMs() const { return m_recordedMs; }
    bool unsent() const { return !m_unsentPath.isEmpty(); }

    // Starts a recording, or finishes and sends the running one.
    Q_INVOKABLE void toggle();
    // Drops the running recording.
    Q_INVOKABLE void cancel();
    // Sends the recording whose upload failed once more.
    Q_INVOKABLE void retry();
    // Drops the recording whose upload failed, with its file.
    Q_INVOKABLE void discard();

    // The file the recording under way goes to (empty when none).
    QString filePath() const { return m_path; }
    // For tests: the ticker's period (one second by default).
    void setTickIntervalMs(int ms) { m_ticker.setInterval(ms); }
    // A new file name in the temporary folder: ".../kestalunid-voice-<µs since 1970>.m4a".
    static QString newFilePath();

    // Where the sending coroutine reports back (not for screens): `keptPath` is the recording's
    // file when its upload failed (it stays for a retry), empty otherwise.
    void finishSend(const QString &failure, const QString &keptPath = QString(), qint64 durationMs = 0);

Q_SIGNALS:
    void appStateChanged();
    void chatIdChanged();
    void recordingChanged();
    void busyChanged();
    void recordedMsChanged();
    void unsentChanged();
    void notice(const QString &text);
    // A voice message went out; the view may show the newest message.
    void sent();
    // The recorder has closed its file (after a finish or a cancel).
    void stopped(const QString &path);

private:
    void start();
    void finish();
    // Stops the recorder and throws the file away; `message` becomes a notice when given.
    void abort(const QString &message);
    void releaseRecorder();
    void setRecording(bool recording);
    void setBusy(bool busy);
    void setRecordedMs(qint64 ms);
    void recorderStopped();
    void devicesChanged();
    void sendFile(const QString &path, qint64 durationMs);
    void setUnsent(const QString &path, qint64 durationMs);

    QPointer<AppState> m_state;
    QString m_chatId;
    bool m_recording = false;
    bool m_busy = false;
    qint64 m_recordedMs = 0;
    QTimer m_ticker;
    // The recorder has reported recorded sound: the seconds follow its reports.
    bool m_soundReported = false;
    QString m_path;
    // What to do once the recorder has closed its file.
    enum class AfterStop { Nothing, Send, Discard } m_afterStop = AfterStop::Nothing;
    qint64 m_sendMs = 0;
    QString m_unsentPath;
    qint64 m_unsentMs = 0;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QAudioInput> m_input;
    std::unique_ptr<QMediaRecorder> m_recorder;
    QByteArray m_deviceId;
};

} // namespace kestalunid::conversation
