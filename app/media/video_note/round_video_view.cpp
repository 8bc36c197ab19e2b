/*
 * Receives frames through its own sink, keeps the newest one as a scaled image and paints that
 * image clipped to an ellipse. Scaling happens once per frame on arrival, so repaints reuse the
 * stored picture. A null image means that there is nothing to show, and hasFrame rests on that
 * alone.
 */
#include "round_video_view.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QVideoSink>

namespace kestalunid::media {

RoundVideoView::RoundVideoView(QQuickItem *parent) : QQuickPaintedItem(parent), m_sink(new QVideoSink(this))
{
    setAntialiasing(true);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &RoundVideoView::frameArrived);
}

RoundVideoView::~RoundVideoView() = default;

QObject *RoundVideoView::videoSinkObject() const
{
    return m_sink;
}

void RoundVideoView::setMirrored(bool mirrored)
{
    if (mirrored == m_mirrored)
        return;
    m_mirrored = mirrored;
    Q_EMIT mirroredChanged();
    update();
}

void RoundVideoView::clear()
{
    if (m_image.isNull())
        return;
    // The frame count is left as it is; just the picture goes.
    m_image = QImage();
    Q_EMIT hasFrameChanged();
    update();
}

void RoundVideoView::frameArrived(const QVideoFrame &frame)
{
    if (!frame.isValid())
        return;
    // Only as many pixels as the circle shows are kept.
    const QImage image = frame.toImage();
    if (image.isNull())
        return;
    const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize target = (QSizeF(width(), height()) * scale).toSize();
    const bool first = m_image.isNull();
    // An item without a size yet keeps the full frame. Otherwise the image covers the target:
    // 800x400 for a 200x200 target becomes 400x200.
    m_image = target.isEmpty() ? image : image.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    ++m_frames;
    // This signal also notifies frameCount, so counts 1 and 2 are announced, and later the first
    // frame after clear().
    if (first || m_frames < 3)
        Q_EMIT hasFrameChanged();
    update();
}

void RoundVideoView::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    const QRectF box(0, 0, width(), height());
    QPainterPath circle;
    circle.addEllipse(box);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(circle);
    // scaled to cover the circle, centred
    const QSizeF size = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    // The overhang is shared by both sides: a 400 wide picture in a 200 wide box starts at 100 -
    // 200 = -100.
    QRectF target(QPointF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2), size);
    if (m_mirrored) {
        // Each x is drawn at width - x. Without the shift the flipped picture would land left of
        // the item.
        painter->translate(box.width(), 0);
        painter->scale(-1, 1);
    }
    painter->drawImage(target, m_image);
}

} // namespace kestalunid::media
