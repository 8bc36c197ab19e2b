#pragma once

// Plays one round video note (QML type `VideoNotePlayer`, held by `VideoNoteBubble`). Once it
// knows its message it fetches the note's bytes (opened when sealed), writes them to a
// temporary file and plays that file; when no file can be written it plays the note's URL.
// `toggle()` plays or pauses, and after the end starts again from the beginning. The
// temporary file is deleted with the player. No looping; the picture goes to `videoSink`.

#include <QObject>
#include <QPointer>

class QMediaPlayer;
class QVideoSink;

namespace kestalunid {
class AppState;
}

namespace kestalunid::media {

class VideoNotePlayer : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *appState READ appStateObject WRITE setAppState NOTIFY sourceChanged)
    Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY sourceChanged)
    // The message whose note plays (by id or client id); setting it starts the loading.
    Q_PROPERTY(QString messageId READ messageId WRITE setMessageId NOTIFY sourceChanged)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY sourceChanged)
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY sourceChanged)
    // The length the message announces, until the player knows better.
    Q_PROPERTY(qint64 durationMs READ durationMs WRITE setDurationMs NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(qint64 positionMs READ positionMs NOTIFY positionChanged)
    Q_PROPERTY(qint64 totalMs READ totalMs NOTIFY changed)
    // position / total, 0…1; 0 unless ready with a total of at least 1 ms.
    Q_PROPERTY(double progress READ progress NOTIFY positionChanged)
    // The temporary file the note plays from (empty when none).
    Q_PROPERTY(QString cachedFile READ cachedFile NOTIFY changed)
    Q_PROPERTY(QObject *videoSink READ videoSinkObject WRITE setVideoSink NOTIFY videoSinkChanged)
public:
    explicit VideoNotePlayer(QObject *parent = nullptr);
    // Stops listening and lets the player go with its temporary file.
    ~VideoNotePlayer() override;

    QObject *appStateObject() const;
    void setAppState(QObject *state);
    QString chatId() const { return m_chatId; }
    void setChatId(const QString &chatId);
    QString messageId() const { return m_messageId; }
    void setMessageId(const QString &messageId);
    QString url() const { return m_url; }
    void setUrl(const QString &url);
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &fileName);
    qint64 durationMs() const { return m_durationMs; }
    void setDurationMs(qint64 ms);
    bool ready() const { return m_ready; }
    bool failed() const { return m_failed; }
    bool playing() const;
    qint64 positionMs() const;
    qint64 totalMs() const;
    double progress() const;
    QString cachedFile() const { return m_cachedFile; }
    QObject *videoSinkObject() const;
    void setVideoSink(QObject *sink);

    Q_INVOKABLE void toggle();

    // Where the loading coroutine reports back (not for screens).
    void loaded(const QByteArray &bytes);
    void fail();

Q_SIGNALS:
    void sourceChanged();
    void changed();
    void positionChanged();
    void videoSinkChanged();

private:
    void load();
    void adopt(QMediaPlayer *player);
    void release();

    QPointer<AppState> m_state;
    QString m_chatId;
    QString m_messageId;
    QString m_url;
    QString m_fileName;
    qint64 m_durationMs = 0;
    bool m_loading = false;
    bool m_ready = false;
    bool m_failed = false;
    QMediaPlayer *m_player = nullptr;
    bool m_cached = false;
    QString m_cachedFile;
    QPointer<QVideoSink> m_sink;
};

} // namespace kestalunid::media
