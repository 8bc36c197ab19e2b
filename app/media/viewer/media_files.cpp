/*
 * Saves picture bytes to a chosen file, proposes where to save them, and passes the link check on
 * to the viewer rules.
 */
#include "media_files.h"

#include "viewer_rules.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

namespace kestalunid::media {

bool MediaFiles::save(const QUrl &target, const QByteArray &bytes) const
{
    if (!target.isLocalFile())
        return false;
    QSaveFile file(target.toLocalFile());
    // A failed open or short write stops the chain before commit(), so QSaveFile discards its
    // temporary file and the target stays as it was.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

bool MediaFiles::canOpenExternally(const QString &url) const
{
    // The namespace is needed: the bare name would find this method and recurse without end.
    return media::canOpenExternally(url);
}

QUrl MediaFiles::suggestedSaveTarget(const QString &attachmentName) const
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return QUrl::fromLocalFile(QDir(folder).filePath(safeFileName(attachmentName)));
}

} // namespace kestalunid::media
