#pragma once

// Files the media viewer writes: a picture saved where the user chose (`MediaFiles`).

#include <QByteArray>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace kestalunid::media {

class MediaFiles : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit MediaFiles(QObject *parent = nullptr) : QObject(parent) {}

    // Writes the bytes to the local file of `target` in one step (a half-written file never
    // replaces an existing one); false when that fails or the URL is no local file.
    Q_INVOKABLE bool save(const QUrl &target, const QByteArray &bytes) const;
    // Only https URLs are handed to another application.
    Q_INVOKABLE bool canOpenExternally(const QString &url) const;
    // Where the save dialog starts: the pictures folder and the attachment's name reduced to
    // one harmless file name (the name comes from another user: no folders, no device names).
    Q_INVOKABLE QUrl suggestedSaveTarget(const QString &attachmentName) const;
};

} // namespace kestalunid::media
