/*
 * Answers questions about a picked file from its URL at the moment they are asked, so size and
 * bytes follow later changes on disk. Reading runs on another thread inside a coroutine, and the
 * caller gets an operation object to wait on.
 */
#include "picked_media.h"

#include "base/api/api_failure.h"
#include "base/async/off_thread.h"
#include "root/operations.h"

#include <QFile>
#include <QFileInfo>

namespace kestalunid::media {

namespace {

QByteArray readImageFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ApiFailure(QStringLiteral("Не удалось прочитать файл."));
    return file.readAll();
}

QCoro::Task<QVariant> readTask(QString path)
{
    // The path is captured by value, so the worker thread has its own copy.
    QFuture<QByteArray> reading = runOffThread([path] { return readImageFile(path); });
    QByteArray bytes = co_await takeOffThreadResult(reading);
    co_return QVariant(bytes);
}

} // namespace

PickedMedia::PickedMedia(QUrl url, QString name, QString extension, QObject *parent)
    : QObject(parent)
    , m_url(std::move(url))
    , m_name(std::move(name))
    , m_extension(std::move(extension))
{
}

qint64 PickedMedia::size() const
{
    // A URL that is not local gives an empty path, which does not exist, so the answer is -1.
    const QFileInfo info(m_url.toLocalFile());
    return info.exists() ? info.size() : -1;
}

QObject *PickedMedia::readBytes(QObject *owner) const
{
    return frame::startPendingOperation(owner, readTask(m_url.toLocalFile()));
}

} // namespace kestalunid::media
