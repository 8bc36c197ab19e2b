#pragma once

// The files the composer sends (QML type `UploadQueue`): files dropped, pasted, picked or
// chosen in the file dialog are checked (no folders, at most 10 files, each readable, not
// empty and at most 50 MiB), then, once the user has confirmed them, uploaded strictly one
// after the other, each as its own message without text. Progress is told as files done of
// the total and as bytes of the file under way; the first failure stops the files after it
// (those already sent stay sent), and `cancel()` stops the upload under way. Failures come
// out as `notice(text)`.

#include <QByteArray>
#include <QImage>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>

namespace kestalunid {
class AppState;
class TransferProgress;
}

namespace kestalunid::conversation {

// One file offered for sending: a file on disk, or bytes already in memory (a pasted picture).
struct UploadCandidate {
    QString name;
    std::optional<QString> extension;
    QString path;
    QByteArray bytes;
    qint64 size = 0;
};

class UploadQueue : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *appState READ appStateObject WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // Files sent so far of `uploadTotal`, while busy (both 0 otherwise).
    Q_PROPERTY(int uploadedCount READ uploadedCount NOTIFY progressChanged)
    Q_PROPERTY(int uploadTotal READ uploadTotal NOTIFY progressChanged)
    // The file under way: its name, bytes sent and size of what travels.
    Q_PROPERTY(QString currentName READ currentName NOTIFY progressChanged)
    Q_PROPERTY(qint64 sentBytes READ sentBytes NOTIFY progressChanged)
    Q_PROPERTY(qint64 currentBytes READ currentBytes NOTIFY progressChanged)
    // The checked files waiting for confirmation: [{name, size, sizeLabel, icon}], and the
    // confirmation's title ("Отправить файл?" / "Отправить N файлов?").
    Q_PROPERTY(QVariantList pendingFiles READ pendingFiles NOTIFY pendingChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY pendingChanged)
public:
    static constexpr int kMaxFiles = 10;
    static constexpr qint64 kMaxFileBytes = 52428800;

    explicit UploadQueue(QObject *parent = nullptr);
    ~UploadQueue() override;

    QObject *appStateObject() const;
    void setAppState(QObject *state);
    QString chatId() const { return m_chatId; }
    void setChatId(const QString &chatId);
    bool busy() const { return m_busy; }
    int uploadedCount() const { return m_uploaded; }
    int uploadTotal() const { return m_total; }
    QString currentName() const { return m_currentName; }
    qint64 sentBytes() const { return m_sentBytes; }
    qint64 currentBytes() const { return m_currentBytes; }
    QVariantList pendingFiles() const;
    QString confirmTitle() const;

    // Checks local files (dropped, pasted, chosen); true when they wait for confirmation,
    // false (with a notice, or silently for an empty list) when nothing is to be sent.
    Q_INVOKABLE bool offerUrls(const QList<QUrl> &urls);
    // A picture from the clipboard, sent as a PNG file.
    Q_INVOKABLE bool offerImage(const QImage &image);
    // Ctrl+V: local files or a picture on the clipboard are offered like a drop; true when
    // the clipboard held any (even when they were refused), false for plain text.
    Q_INVOKABLE bool offerClipboard();
    bool offer(const QList<UploadCandidate> &candidates);
    // The user confirmed the waiting files: they go out one after the other.
    Q_INVOKABLE void confirm();
    // The user declined: nothing is sent.
    Q_INVOKABLE void discard();
    // Stops the file under way and sends none of the rest.
    Q_INVOKABLE void cancel();

    // The checks alone: the failure text, or an empty text when the files may go.
    static QString check(const QList<UploadCandidate> &candidates);
    // A candidate for a local file (size read now; -1 when it cannot be read).
    static UploadCandidate fromFile(const QString &path);

    // Where the upload coroutine reports back (not for screens).
    void fileDone();
    void setCurrent(const QString &name, qint64 size);
    void finish(const QString &failure);

Q_SIGNALS:
    void appStateChanged();
    void chatIdChanged();
    void busyChanged();
    void progressChanged();
    void pendingChanged();
    void notice(const QString &text);
    // Files went out; the view may show the newest message.
    void sent();

private:
    void setBusy(bool busy);

    QPointer<AppState> m_state;
    QString m_chatId;
    QList<UploadCandidate> m_pending;
    bool m_busy = false;
    int m_uploaded = 0;
    int m_total = 0;
    QString m_currentName;
    qint64 m_sentBytes = 0;
    qint64 m_currentBytes = 0;
    QPointer<TransferProgress> m_progress;
    bool m_cancelled = false;
};

} // namespace kestalunid::conversation
