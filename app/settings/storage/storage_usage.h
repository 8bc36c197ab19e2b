#pragma once

// The storage settings' figures and their one action (QML type `StorageUsage`): what the
// stored offline copy takes on disk and what the opened files and decoded pictures take in
// memory, measured by the named operation `storageUsage`, and clearing them all with
// `clearOfflineCache`. `cleared` fires when the clearing has ended; its failure arrives as
// `failed` and the figures stay.

#include <QObject>
#include <QPointer>

namespace kestalunid::settings {

class StorageUsage : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *operations READ operations WRITE setOperations NOTIFY operationsChanged)
    Q_PROPERTY(bool measured READ measured NOTIFY figuresChanged)
    Q_PROPERTY(qint64 offlineBytes READ offlineBytes NOTIFY figuresChanged)
    Q_PROPERTY(qint64 attachmentBytes READ attachmentBytes NOTIFY figuresChanged)
    Q_PROPERTY(int attachmentCount READ attachmentCount NOTIFY figuresChanged)
    Q_PROPERTY(qint64 pictureBytes READ pictureBytes NOTIFY figuresChanged)
    Q_PROPERTY(int pictureCount READ pictureCount NOTIFY figuresChanged)
    // "12,5 КБ на диске", "3 файла · 1,2 МБ в памяти" …
    Q_PROPERTY(QString offlineText READ offlineText NOTIFY figuresChanged)
    Q_PROPERTY(QString memoryText READ memoryText NOTIFY figuresChanged)
    Q_PROPERTY(bool clearing READ clearing NOTIFY clearingChanged)
public:
    explicit StorageUsage(QObject *parent = nullptr);

    QObject *operations() const { return m_operations; }
    // Setting the operations measures.
    void setOperations(QObject *operations);
    bool measured() const { return m_measured; }
    qint64 offlineBytes() const { return m_offlineBytes; }
    qint64 attachmentBytes() const { return m_attachmentBytes; }
    int attachmentCount() const { return m_attachmentCount; }
    qint64 pictureBytes() const { return m_pictureBytes; }
    int pictureCount() const { return m_pictureCount; }
    QString offlineText() const;
    QString memoryText() const;
    bool clearing() const { return m_clearing; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void clear();
    // Figures for previews, without operations.
    Q_INVOKABLE void showFigures(const QVariantMap &usage);

    // "0 Б", "512 Б", "12,5 КБ", "3,4 МБ"
    static QString sizeText(qint64 bytes);
    // Russian plural of "файл" / "изображение" after a number.
    static QString countText(int count, const QString &one, const QString &few, const QString &many);

Q_SIGNALS:
    void operationsChanged();
    void figuresChanged();
    void clearingChanged();
    void cleared();
    void failed(const QString &message);

private:
    void setClearing(bool clearing);

    QPointer<QObject> m_operations;
    bool m_measured = false;
    qint64 m_offlineBytes = 0;
    qint64 m_attachmentBytes = 0;
    int m_attachmentCount = 0;
    qint64 m_pictureBytes = 0;
    int m_pictureCount = 0;
    bool m_clearing = false;
};

} // namespace kestalunid::settings
