/*
 * Turns a URL from a dialog or picker into a PickedMedia and passes the plain picking rules on to
 * QML. Both makers settle the name first and derive the extension from it, so a name without a
 * full stop gives an empty extension on the dialog path and "jpg" on the picker path. The
 * functions here change no members, so they may be called in any order.
 */
#include "media_support_singleton.h"

#include "picked_media.h"
#include "rules/media_rules.h"

#include <QDir>
#include <QJSEngine>
#include <QStandardPaths>
#include <QUuid>

namespace kestalunid::media {

namespace {

QObject *owned(PickedMedia *media)
{
    // The picker's caller owns it through `owner`; scripts never delete it behind its back.
    QJSEngine::setObjectOwnership(media, QJSEngine::CppOwnership);
    return media;
}

} // namespace

MediaSupportSingleton::MediaSupportSingleton(QObject *parent)
    : QObject(parent)
{
}

QStringList MediaSupportSingleton::imageExtensions() const { return media::imageExtensions(); }
QString MediaSupportSingleton::imageNameFilter() const { return media::imageNameFilter(); }
qint64 MediaSupportSingleton::avatarByteLimit() const { return kAvatarByteLimit; }

QObject *MediaSupportSingleton::fromFileDialog(const QUrl &file, QObject *owner) const
{
    const QString name = file.fileName();
    return owned(new PickedMedia(file, name, fileDialogExtension(name), owner));
}

QObject *MediaSupportSingleton::fromImagePicker(const QUrl &file, QObject *owner) const
{
    // A URL that is not a local file still yields a name from its path part, without scheme or
    // host.
    const QString name = imageNameFromPath(file.isLocalFile() ? file.toLocalFile() : file.path());
    return owned(new PickedMedia(file, name, imageExtensionFromName(name), owner));
}

QString MediaSupportSingleton::avatarSizeError(qint64 bytes) const { return media::avatarSizeError(bytes); }
QString MediaSupportSingleton::avatarMimeType(const QString &extension) const { return media::avatarMimeType(extension); }

QUrl MediaSupportSingleton::picturesFolder() const
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The empty test is needed by itself, because QDir takes an empty path as the current
    // directory, which exists.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    return QUrl::fromLocalFile(folder);
}

QUrl MediaSupportSingleton::cameraPhotoFile() const
{
    // The random UUID keeps photos apart; just the path is made here, the file is not created.
    const QString name = QStringLiteral("kestalunid-photo-%1.jpg").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    return QUrl::fromLocalFile(QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).filePath(name));
}

} // namespace kestalunid::media
