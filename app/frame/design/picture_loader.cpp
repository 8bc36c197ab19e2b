/*
 * Turns a picture address or raw bytes into a decoded QImage. A load looks in the cache of decoded
 * pictures first, then reads a local or resource file off the calling thread or asks the fetcher
 * for remote bytes, decodes them off the thread too and caches the result before returning it.
 * Bytes already at hand take the same path without the reading step. An unreadable file or an
 * undecodable picture raises ApiFailure. A QML engine carries its loader as a dynamic property,
 * and a shared local-only loader stands in when it has none.
 */
#include "picture_loader.h"

#include "base/api/api_failure.h"
#include "base/async/off_thread.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QPointer>
#include <QQmlEngine>

namespace kestalunid::design {

namespace {

// Pictures larger than this are refused rather than decoded (a hostile or broken file).
constexpr qint64 maxPictureBytes = 32 * 1024 * 1024;
constexpr char engineProperty[] = "kestalunidPictureLoader";

QByteArray readLocal(const QString &path)
{
    QFile file(path);
    // The size is checked before readAll, so an oversized file is refused without being pulled
    // into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxPictureBytes)
        throw ApiFailure(QStringLiteral("Не удалось открыть изображение."));
    return file.readAll();
}

QImage decodeOrThrow(const QByteArray &bytes, QSize size)
{
    QImage image = PictureLoader::decode(bytes, size);
    if (image.isNull())
        throw ApiFailure(QStringLiteral("Не удалось открыть изображение."));
    return image;
}

} // namespace

PictureLoader::PictureLoader(PictureFetcher *fetcher, QObject *parent)
    : QObject(parent)
    , m_fetcher(fetcher)
{
    // decoded pictures, counted in kilobytes
    m_decoded.setMaxCost(48 * 1024);
}

QImage PictureLoader::decode(const QByteArray &bytes, QSize size)
{
    if (bytes.isEmpty() || bytes.size() > maxPictureBytes)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QSize stored = reader.size();
    // The header decides: a picture this large is refused before any pixel is decoded.
    if (stored.isValid()
        && (stored.width() > kMaxPictureSide || stored.height() > kMaxPictureSide
            || qint64(stored.width()) * stored.height() > kMaxPicturePixels))
        return {};
    if (stored.isValid()) {
        // the size as shown, after the picture's own rotation
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            stored.transpose();
        // With a stored 4000x3000, a request for 100x100 gives 133x100 and an empty size gives
        // 1024x768. boundedTo prevents enlarging: a stored 800x600 with an empty size stays
        // 800x600.
        const QSize target = size.isEmpty() ? stored.scaled(QSize(1024, 1024), Qt::KeepAspectRatio).boundedTo(stored)
                                            : stored.scaled(size, Qt::KeepAspectRatioByExpanding).boundedTo(stored);
        QSize scaled = target;
        // The reader scales before it applies the rotation, so the target goes back to the stored
        // orientation: 100x133 as shown is requested as 133x100.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            scaled.transpose();
        if (scaled != reader.size() && !scaled.isEmpty())
            reader.setScaledSize(scaled);
    }
    return reader.read();
}

QString PictureLoader::cacheKey(const QString &name, QSize size)
{
    return name + QLatin1Char('@') + QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height());
}

QCoro::Task<QImage> PictureLoader::decodeBytes(QString key, QByteArray bytes, QSize size)
{
    const QString cached = cacheKey(key, size);
    if (const QImage *image = m_decoded.object(cached))
        co_return QImage(*image);
    // The loader can be destroyed while the coroutine is suspended. The pointer is then null, and
    // the picture is still returned but not cached.
    const QPointer<PictureLoader> self(this);
    QFuture<QImage> decoding = runOffThread([bytes, size] { return decodeOrThrow(bytes, size); });
    QImage image = co_await takeOffThreadResult(decoding);
    // The cache owns the new copy. The cost is in kilobytes and at least 1, so tiny pictures count
    // too: 400x400 at 4 bytes per pixel costs 625.
    if (self)
        self->m_decoded.insert(cached, new QImage(image), int(qMax<qsizetype>(1, image.sizeInBytes() / 1024)));
    co_return image;
}

QCoro::Task<QImage> PictureLoader::load(QUrl url, QSize size)
{
    // The size is part of the key, so one picture shown at two sizes takes two entries. Two loads
    // of the same key that overlap both decode, and the later insert replaces the earlier one.
    const QString key = cacheKey(url.toString(), size);
    if (const QImage *cached = m_decoded.object(key))
        co_return QImage(*cached);
    const QPointer<PictureLoader> self(this);

    QByteArray bytes;
    if (url.isLocalFile() || url.scheme() == QLatin1String("qrc")) {
        // QFile knows resources by a leading colon: qrc:/icons/a.png is opened as :/icons/a.png.
        const QString path = url.isLocalFile() ? url.toLocalFile() : QLatin1Char(':') + url.path();
        QFuture<QByteArray> reading = runOffThread([path] { return readLocal(path); });
        bytes = co_await takeOffThreadResult(reading);
    } else {
        if (!m_fetcher)
            throw ApiFailure(QStringLiteral("Не удалось открыть изображение."));
        QCoro::Task<QByteArray> fetching = m_fetcher->fetch(url);
        bytes = co_await std::move(fetching);
    }
    QFuture<QImage> decoding = runOffThread([bytes, size] { return decodeOrThrow(bytes, size); });
    QImage image = co_await takeOffThreadResult(decoding);
    if (self)
        self->m_decoded.insert(key, new QImage(image), int(qMax<qsizetype>(1, image.sizeInBytes() / 1024)));
    co_return image;
}

// Without an installed loader, or with a null engine, this returns the shared loader that has no
// fetcher, so remote pictures throw there.
PictureLoader *PictureLoader::of(QQmlEngine *engine)
{
    if (engine)
        if (auto *installed = qobject_cast<PictureLoader *>(engine->property(engineProperty).value<QObject *>()))
            return installed;
    // Without a program (component tests, tools): local pictures only.
    static QPointer<PictureLoader> localOnly;
    if (!localOnly)
        localOnly = new PictureLoader(nullptr, QCoreApplication::instance());
    return localOnly;
}

// The engine holds a plain pointer and does not own the loader, which therefore has to outlive the
// lookups made through that engine.
void PictureLoader::installOn(QQmlEngine *engine)
{
    engine->setProperty(engineProperty, QVariant::fromValue<QObject *>(this));
}

} // namespace kestalunid::design
