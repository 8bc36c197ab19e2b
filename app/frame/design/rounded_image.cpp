/*
 * Shows one picture in a QML item, cropped to cover a rounded box. A new source or the end of
 * component creation starts a load, which drops the old picture, sets the status and launches a
 * coroutine that asks the PictureLoader for the image. The coroutine hands its result back through
 * deliver, which accepts it if its number still matches the load counter, and the next paint draws
 * it.
 */
#include "rounded_image.h"

#include "picture_loader.h"

#include <QPainter>
#include <QQuickWindow>
#include <QPainterPath>
#include <QQmlEngine>

namespace kestalunid::design {

RoundedImage::RoundedImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

RoundedImage::~RoundedImage() = default;

void RoundedImage::setSource(const QUrl &source)
{
    if (source == m_source)
        return;
    m_source = source;
    Q_EMIT sourceChanged();
    // Before the component is complete its width and height may not be set yet, so the first load
    // waits for componentComplete, which knows the size to ask for.
    if (isComponentComplete())
        load();
}

void RoundedImage::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    load();
}

void RoundedImage::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    update();
}

void RoundedImage::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

namespace {

// Both objects may be gone by the time this resumes, hence the guarded pointers. A failed load is
// delivered as a null image, which deliver turns into Error.
QCoro::Task<void> loadInto(QPointer<RoundedImage> item, QPointer<PictureLoader> loader, QUrl url, QSize size, quint64 load)
{
    QImage image;
    try {
        if (!loader)
            co_return;
        QCoro::Task<QImage> loading = loader->load(url, size);
        image = co_await std::move(loading);
    } catch (...) {
        image = QImage();
    }
    if (item)
        item->deliver(load, image);
}

} // namespace

void RoundedImage::load()
{
    // The counter goes up before the early returns, so clearing the source also cancels a running
    // load: if load 1 is under way, clearing makes the counter 2 and deliver(1) is ignored.
    const quint64 load = ++m_loads;
    m_image = QImage();
    update();
    const QString scheme = m_source.scheme();
    const bool supported = m_source.isLocalFile() || scheme == QLatin1String("qrc") || scheme == QLatin1String("https")
        || scheme == QLatin1String("http");
    PictureLoader *loader = PictureLoader::of(qmlEngine(this));
    if (m_source.isEmpty()) {
        setStatus(Null);
        return;
    }
    if (!supported || !loader) {
        setStatus(Error);
        return;
    }
    // Loading has to be set before the coroutine starts: a cached picture is delivered within the
    // call below, and its Ready would otherwise be overwritten.
    setStatus(Loading);
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Converted to device pixels: a 40x40 item at ratio 1.5 asks for 60x60. A later resize does
    // not reload; paint rescales the picture it has.
    const QSize shown = (QSizeF(width(), height()) * ratio).toSize();
    loadInto(QPointer<RoundedImage>(this), QPointer<PictureLoader>(loader), m_source, shown.isEmpty() ? QSize() : shown, load);
}

void RoundedImage::deliver(quint64 load, const QImage &image)
{
    if (load != m_loads)
        return;
    m_image = image;
    setStatus(image.isNull() ? Error : Ready);
    update();
}

void RoundedImage::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    const QRectF box(0, 0, width(), height());
    // scale to cover, crop the overflow evenly
    const QSizeF scaled = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    // A 200x100 picture in a 100x100 box keeps its size and starts at x = -50, so 50 pixels are
    // cut from either side.
    const QRectF target((box.width() - scaled.width()) / 2, (box.height() - scaled.height()) / 2,
                        scaled.width(), scaled.height());
    QPainterPath clip;
    clip.addRoundedRect(box, m_radius, m_radius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(clip);
    painter->drawImage(target, m_image);
}

} // namespace kestalunid::design
