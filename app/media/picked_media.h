#pragma once

// One picked image: its name and extension at once, its size and bytes only when asked for.

#include <QObject>
#include <QUrl>

namespace kestalunid::media {

class PickedMedia : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString extension READ extension CONSTANT)
    Q_PROPERTY(QUrl url READ url CONSTANT)
public:
    PickedMedia(QUrl url, QString name, QString extension, QObject *parent = nullptr);

    QString name() const { return m_name; }
    QString extension() const { return m_extension; }
    QUrl url() const { return m_url; }

    // The file's size in bytes now (-1 when it cannot be read).
    Q_INVOKABLE qint64 size() const;
    // Reads the bytes off the UI thread; the pending operation (parented to `owner`) gives
    // them as an ArrayBuffer or fails with a message.
    Q_INVOKABLE QObject *readBytes(QObject *owner) const;

private:
    QUrl m_url;
    QString m_name;
    QString m_extension;
};

} // namespace kestalunid::media
