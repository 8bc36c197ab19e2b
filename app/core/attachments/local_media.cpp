/*
 * Turns bytes and file names into files on disk, and URLs back into files or picture sources. Both
 * storing functions compose a fresh uuid name with a filtered extension and pass it to one write
 * helper, while both functions that take a URL go through one check that resolves it to a real
 * path beneath demo-media. No state is kept between calls: the folder arrives with each one. A
 * failed write or read throws std::runtime_error, whereas a URL that is not accepted gives an
 * empty result.
 */
#include "local_media.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>
#include <stdexcept>

namespace kestalunid::media {

namespace {

// Drops separators, spaces and non-ASCII letters, so the result can be appended to a file name
// without changing its folder: ".jp/g" becomes ".jpg".
QString keepExtensionCharacters(const QString &text)
{
    QString kept;
    for (const QChar c : text)
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.'))
            kept.append(c);
    return kept;
}

QString writeNewFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    if (!QDir().mkpath(folder))
        throw std::runtime_error(QStringLiteral("Не удалось создать папку для файла.").toStdString());
    const QString path = QDir(folder).filePath(name);
    // QSaveFile writes to a temporary file and renames it on commit. The conditions run left to
    // right, so a failed open or a short write never reaches commit and leaves no partial file
    // under `path`.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(QStringLiteral("Не удалось сохранить файл.").toStdString());
    return path;
}

// The local path of a "file:" URL that lies inside the program's picture folder.
std::optional<QString> ownPicturePath(const QString &supportDir, const QString &url)
{
    const QUrl parsed(url);
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("file") || !parsed.isLocalFile())
        return std::nullopt;
    // Canonical paths have ".." and symbolic links resolved, so the comparison below sees where
    // the file really lies. They are empty for something that does not exist.
    const QString folder = QFileInfo(QDir(supportDir).filePath(QStringLiteral("demo-media"))).canonicalFilePath();
    const QString path = QFileInfo(parsed.toLocalFile()).canonicalFilePath();
    // Without the empty check a missing folder would give the prefix "/", which every absolute
    // Unix path matches. The added slash keeps out neighbours such as
    // "/data/demo-media-old/a.png".
    if (folder.isEmpty() || path.isEmpty() || !path.startsWith(folder + QLatin1Char('/')))
        return std::nullopt;
    return path;
}

} // namespace

QByteArray readFileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Не удалось прочитать файл.").toStdString());
    return file.readAll();
}

QString storedExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // No dot (-1), a leading dot and a trailing dot all mean no extension: "photo", ".png" and
    // "photo." give "", "a.tar.gz" gives ".gz".
    if (dot <= 0 || dot == fileName.size() - 1)
        return {};
    return keepExtensionCharacters(fileName.mid(dot));
}

QString videoExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Here a leading dot does start an extension: ".mov" stays ".mov", while "clip" falls back.
    const QString extension = dot < 0 ? QString() : keepExtensionCharacters(fileName.mid(dot));
    return extension.isEmpty() ? QStringLiteral(".mp4") : extension;
}

QString storeDemoAttachment(const QString &supportDir, const QByteArray &bytes, const QString &fileName)
{
    const QString folder = QDir(supportDir).filePath(QStringLiteral("demo-media"));
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + storedExtension(fileName);
    return QUrl::fromLocalFile(writeNewFile(folder, name, bytes)).toString();
}

std::optional<QByteArray> readStoredAttachment(const QString &supportDir, const QString &url)
{
    const auto path = ownPicturePath(supportDir, url);
    if (!path)
        return std::nullopt;
    // A refused URL gave nothing above; an accepted file that cannot be opened throws.
    return readFileBytes(*path);
}

QUrl adaptiveImageSource(const QString &supportDir, const QString &url)
{
    if (const auto path = ownPicturePath(supportDir, url))
        return QUrl::fromLocalFile(*path);
    const QUrl parsed(url);
    // Plain http, and a "file:" URL refused above, fall through to the empty URL.
    if (parsed.isValid() && parsed.scheme() == QLatin1String("https") && !parsed.host().isEmpty())
        return parsed;
    return {};
}

QString writeCachedVideoFile(const QString &tempDir, const QByteArray &bytes, const QString &fileName)
{
    const QString name = QStringLiteral("video-note-") + QUuid::createUuid().toString(QUuid::WithoutBraces)
        + videoExtension(fileName);
    return writeNewFile(tempDir, name, bytes);
}

} // namespace kestalunid::media
