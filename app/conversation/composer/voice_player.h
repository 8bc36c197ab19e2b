#pragma once

// Plays one voice message (QML type `VoicePlayer`): its own player, so several messages may
// play at once. `toggle()` pauses, resumes, or (stopped or completed) fetches the sound and
// starts it: a file on this device plays from its path, anything else is downloaded (and
// opened when sealed) and plays from memory, so no plain copy is written to disk. Position and
// duration follow the player; completion puts the position back to the start. A failed start
// shows "Не удалось воспроизвести"; the next toggle tries again.

#include <QBuffer>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <memory>

class QAudioOutput;
class QMediaPlayer;

namespace kestalunid {
class AppState;
}

namespace kestalunid::conversation {

class VoicePlayer : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *appState READ appStateObject WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY sourceChanged)
    // The message whose attachment plays (by id or client id).
    Q_PROPERTY(QString messageId READ messageId WRITE setMessageId NOTIFY sourceChanged)
    // The duration the message announces; replaced by what the player reports.
    Q_PROPERTY(qint64 durationMs READ durationMs WRITE setDurationMs NOTIFY durationMsChanged)
    // "stopped", "playing", "paused" or "completed".
    Q_PROPERTY(QString playerState READ playerState NOTIFY playerStateChanged)
    Q_PROPERTY(qint64 positionMs READ positionMs NOTIFY positionMsChanged)
    // position / duration, 0..1 (the duration taken as 1 ms while unknown).
    Q_PROPERTY(double progress READ progress NOTIFY positionMsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
public:
    explicit VoicePlayer(QObject *parent = nullptr);
    ~VoicePlayer() override;

    QObject *appStateObject() const;
    void setAppState(QObject *state);
    QString chatId() const { return m_chatId; }
    void setChatId(const QString &chatId);
    QString messageId() const { return m_messageId; }
    void setMessageId(const QString &messageId);
    qint64 durationMs() const { return m_durationMs; }
    void setDurationMs(qint64 ms);
    QString playerState() const { return m_playerState; }
    qint64 positionMs() const { return m_positionMs; }
    double progress() const;
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }

    Q_INVOKABLE void toggle();
    // Seeks to a fraction (0..1) of the duration; nothing while the duration is unknown.
    Q_INVOKABLE void seekTo(double fraction);

    // Where the loading coroutine reports back (not for screens).
    void play(const QByteArray &bytes, const QString &mimeType);
    void playFile(const QString &path);
    void failStart();

Q_SIGNALS:
    void appStateChanged();
    void sourceChanged();
    void durationMsChanged();
    void playerStateChanged();
    void positionMsChanged();
    void loadingChanged();
    void errorChanged();

private:
    void ensurePlayer();
    void setPlayerState(const QString &state);
    void setPositionMs(qint64 ms);
    void setLoading(bool loading);
    void setError(const QString &error);

    QPointer<AppState> m_state;
    QString m_chatId;
    QString m_messageId;
    qint64 m_durationMs = 0;
    QString m_playerState = QStringLiteral("stopped");
    qint64 m_positionMs = 0;
    bool m_loading = false;
    QString m_error;
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QBuffer> m_buffer;
};

} // namespace kestalunid::conversation
