#pragma once

// Sends a recorded video note (QML type `VideoNoteSender`): `send(result)` takes what the
// recorder screen returned ({path, durationUs, width, height}), reads the file (at most
// 50 MiB: "Видеосообщение получилось больше 50 МБ."), uploads it as "Видеосообщение.mp4"
// ("video/mp4"; a .mov file as "Видеосообщение.mov", "video/quicktime") with its duration in
// whole milliseconds and its size, and sends it as a "video" message. Busy meanwhile; the
// recorded file is deleted once it has been sent. Failures come out as `notice(text)`.

#include <QObject>
#include <QPointer>
#include <QVariantMap>

namespace kestalunid {
class AppState;
}

namespace kestalunid::conversation {

class VideoNoteSender : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *appState READ appStateObject WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    static constexpr qint64 kMaxBytes = 52428800;

    explicit VideoNoteSender(QObject *parent = nullptr);

    QObject *appStateObject() const;
    void setAppState(QObject *state);
    QString chatId() const { return m_chatId; }
    void setChatId(const QString &chatId);
    bool busy() const { return m_busy; }

    Q_INVOKABLE void send(const QVariantMap &result);

    // The media type and the name a recorded file is sent with.
    static QString mimeTypeFor(const QString &path);
    static QString nameFor(const QString &path);

    // Where the sending coroutine reports back (not for screens).
    void finish(const QString &failure);

Q_SIGNALS:
    void appStateChanged();
    void chatIdChanged();
    void busyChanged();
    void notice(const QString &text);
    // The note went out; the view may show the newest message.
    void sent();

private:
    QPointer<AppState> m_state;
    QString m_chatId;
    bool m_busy = false;
};

} // namespace kestalunid::conversation
