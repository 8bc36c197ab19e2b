/*
 * Turns picture bytes into an image on another thread and paints it centred in the item. New bytes
 * drop the old image and raise a generation number. One watcher serves every decode, so at most
 * one is awaited at a time. When it ends, its result is shown only if its generation is still the
 * newest; otherwise the current bytes are decoded next.
 */
#include "decoded_picture.h"

#include "base/async/off_thread.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

namespace kestalunid::media {

DecodedPicture::DecodedPicture(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(&m_decoding, &QFutureWatcher<QImage>::finished, this, &DecodedPicture::onDecoded);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

DecodedPicture::~DecodedPicture()
{
    // The decode is not cancelled here and may outlast the item. It works on its own copy of the
    // bytes, and cutting the signal keeps onDecoded() from running on an item being destroyed.
    m_decoding.disconnect(this);
}

QImage DecodedPicture::decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return reader.read();
}

void DecodedPicture::setBytes(const QByteArray &bytes)
{
    if (bytes == m_bytes && m_status != Null)
        return;
    m_bytes = bytes;
    m_image = QImage();
    ++m_generation;
    Q_EMIT bytesChanged();
    if (bytes.isEmpty()) {
        setStatus(Null);
        update();
        return;
    }
    setStatus(Loading);
    update();
    if (m_decoding.isRunning())
        return; // the newest bytes are decoded once the running decode ends
    m_decodingGeneration = m_generation;
    m_decoding.setFuture(runOffThread([bytes] { return decode(bytes); }));
}

void DecodedPicture::onDecoded()
{
    // With A decoding as generation 1, setting B and then C raises the number to 3. When A ends, 1
    // differs from 3, so A is dropped and C is decoded; B never is.
    if (m_decodingGeneration != m_generation) {
        // Newer bytes came meanwhile: decode those instead.
        m_decodingGeneration = m_generation;
        const QByteArray bytes = m_bytes;
        m_decoding.setFuture(runOffThread([bytes] { return decode(bytes); }));
        return;
    }
    QImage image;
    try {
        // result() rethrows what the worker threw; swallowing it leaves the image null, which
        // becomes Error below.
        image = m_decoding.future().result();
    } catch (...) {
    }
    // The image is set before the status because statusChanged also announces pictureSize.
    m_image = image;
    setStatus(m_image.isNull() ? Error : Ready);
    update();
}

void DecodedPicture::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void DecodedPicture::paint(QPainter *painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    // A 400 × 200 picture in a 100 × 100 item scales to 100 × 50 and is drawn from y = 25.
    const QSizeF scaled = QSizeF(m_image.size()).scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
    const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(), scaled.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, m_image);
}

} // namespace kestalunid::media
