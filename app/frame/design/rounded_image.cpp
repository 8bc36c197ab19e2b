#include "rounded_image.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>

namespace kestalunid::design {

namespace {

// Pictures larger than this are refused rather than decoded (a hostile or broken file).
constexpr qint64 maxPictureBytes = 32 * 1024 * 1024;

} // namespace

RoundedImage::RoundedImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

RoundedImage::~RoundedImage()
{
    if (m_reply)
        m_reply->abort();
}

void RoundedImage::setSource(const QUrl &source)
{
    if (source == m_source)
        return;
    m_source = source;
    Q_EMIT sourceChanged();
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

void RoundedImage::load()
{
    if (m_reply)
        m_reply->abort();
    m_image = QImage();
    update();
    if (m_source.isEmpty()) {
        setStatus(Null);
        return;
    }
    const QString scheme = m_source.scheme();
    if (m_source.isLocalFile() || scheme == QLatin1String("qrc")) {
        const QString path = m_source.isLocalFile() ? m_source.toLocalFile()
                                                    : QLatin1Char(':') + m_source.path();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > maxPictureBytes) {
            setStatus(Error);
            return;
        }
        finish(file.readAll());
        return;
    }
    QQmlEngine *engine = qmlEngine(this);
    if (!engine || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        setStatus(Error);
        return;
    }
    setStatus(Loading);
    m_reply = engine->networkAccessManager()->get(QNetworkRequest(m_source));
    QNetworkReply *reply = m_reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply != m_reply)
            return;
        if (reply->error() != QNetworkReply::NoError) {
            setStatus(Error);
            return;
        }
        finish(reply->read(maxPictureBytes));
    });
}

void RoundedImage::finish(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        setStatus(Error);
        return;
    }
    m_image = image;
    setStatus(Ready);
    update();
}

void RoundedImage::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    const QRectF box(0, 0, width(), height());
    // scale to cover, crop the overflow evenly
    const QSizeF scaled = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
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
