#pragma once

// The picking rules and the making of picked images for the screens (QML singleton
// `MediaSupport`).

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace kestalunid::media {

class MediaSupportSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(MediaSupport)
    QML_SINGLETON
    Q_PROPERTY(QStringList imageExtensions READ imageExtensions CONSTANT)
    Q_PROPERTY(QString imageNameFilter READ imageNameFilter CONSTANT)
    Q_PROPERTY(qint64 avatarByteLimit READ avatarByteLimit CONSTANT)
public:
    explicit MediaSupportSingleton(QObject *parent = nullptr);

    QStringList imageExtensions() const;
    QString imageNameFilter() const;
    qint64 avatarByteLimit() const;

    // A file the file dialog gave: name as in the folder, extension as the dialog reports it.
    Q_INVOKABLE QObject *fromFileDialog(const QUrl &file, QObject *owner) const;
    // An image the gallery or the camera gave: name from its path, "jpg" without extension.
    Q_INVOKABLE QObject *fromImagePicker(const QUrl &file, QObject *owner) const;

    Q_INVOKABLE QString avatarSizeError(qint64 bytes) const;
    Q_INVOKABLE QString avatarMimeType(const QString &extension) const;
    // The user's pictures folder, where the desktop "gallery" opens.
    Q_INVOKABLE QUrl picturesFolder() const;
    // A fresh file in the temporary folder for a camera photo.
    Q_INVOKABLE QUrl cameraPhotoFile() const;
    Q_INVOKABLE QUrl fileUrl(const QString &localPath) const { return QUrl::fromLocalFile(localPath); }
    Q_INVOKABLE QString localPath(const QUrl &url) const { return url.toLocalFile(); }
};

} // namespace kestalunid::media
