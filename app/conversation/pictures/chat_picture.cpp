/*
 * Draws a message's picture inside a QML item. A change of state, chat or attachment calls load(),
 * which finds the attachment record, checks that it can be fetched and starts one of two
 * coroutines: a direct load for a plain picture, or a download followed by a decode for a sealed
 * one. Both end in deliver(), which stores the image, sets the status and asks for a repaint. A
 * load number travels with each coroutine, so a slow result of an earlier load cannot replace a
 * newer one.
 */
#include "chat_picture.h"

#include "conversation/timeline/message_view.h"
#include "core/app_state.h"
#include "design/picture_loader.h"
#include "root/operations.h"

#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QQuickWindow>

namespace kestalunid::conversation {

namespace {

QCoro::Task<void> loadRemote(QPointer<ChatPicture> item, QPointer<design::PictureLoader> loader, QUrl url, QSize size,
                             quint64 load)
{
    QImage image;
    try {
        QCoro::Task<QImage> loading = loader->load(url, size);
        image = co_await std::move(loading);
    } catch (...) {
        image = QImage();
    }
    // The item may have been destroyed while the load was suspended; its QPointer is then null and
    // the picture is dropped. A failure arrives as a null image, which deliver() turns into
    // "broken".
    if (item)
        item->deliver(load, image);
}

QCoro::Task<void> loadSealed(QPointer<ChatPicture> item, QPointer<design::PictureLoader> loader, QPointer<AppState> state,
                             MessageAttachment attachment, QString chatId, QSize size, quint64 load)
{
    QImage image;
    try {
        QCoro::Task<QByteArray> download = state->downloadAttachmentBytes(attachment.url, attachment, chatId);
        const QByteArray bytes = co_await std::move(download);
        // Checked again after the wait, since the loader can go away during the download.
        if (loader) {
            QCoro::Task<QImage> decoding = loader->decodeBytes(QStringLiteral("sealed:") + attachment.url, bytes, size);
            image = co_await std::move(decoding);
        }
    } catch (...) {
        image = QImage();
    }
    if (item)
        item->deliver(load, image);
}

} // namespace

ChatPicture::ChatPicture(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

ChatPicture::~ChatPicture() = default;

QObject *ChatPicture::appStateObject() const
{
    return m_state.data();
}

void ChatPicture::setAppState(QObject *state)
{
    auto *next = qobject_cast<AppState *>(state);
    if (next == m_state)
        return;
    m_state = next;
    Q_EMIT appStateChanged();
    // Until QML has set the initial properties the setter just stores its value;
    // componentComplete() then starts one load instead of one per property.
    if (isComponentComplete())
        load();
}

void ChatPicture::setChatId(const QString &chatId)
{
    if (chatId == m_chatId)
        return;
    m_chatId = chatId;
    Q_EMIT chatIdChanged();
    if (isComponentComplete())
        load();
}

void ChatPicture::setAttachment(const QVariantMap &attachment)
{
    if (attachment == m_attachment)
        return;
    m_attachment = attachment;
    Q_EMIT attachmentChanged();
    if (isComponentComplete())
        load();
}

void ChatPicture::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    // The radius matters just to the clip in paint(), so a repaint is enough and the decoded image
    // stays.
    update();
}

void ChatPicture::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    load();
}

void ChatPicture::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // Decoded again only when the box grows past what was decoded (shrinking scales down).
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize shown = (newGeometry.size() * ratio).toSize();
    // A 100x50 box at ratio 2 was decoded for 200x100; growing to 120x50 needs 240 pixels across
    // and loads again. A load that began without a box left m_loadedSize empty, so the first
    // layout does not restart it.
    if (isComponentComplete() && m_status != QLatin1String("broken") && !m_loadedSize.isEmpty()
        && (shown.width() > m_loadedSize.width() || shown.height() > m_loadedSize.height()))
        load();
}

void ChatPicture::setStatus(const QString &status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

std::optional<MessageAttachment> ChatPicture::resolveAttachment() const
{
    // A map with a messageId is resolved through the state alone: when the message is not found,
    // the map's own fields are not tried.
    const QString messageId = m_attachment.value(QStringLiteral("messageId")).toString();
    if (!messageId.isEmpty()) {
        if (!m_state)
            return std::nullopt;
        const auto found = m_state->messages().constFind(m_chatId);
        if (found == m_state->messages().cend())
            return std::nullopt;
        for (qsizetype i = found->size() - 1; i >= 0; --i) {
            const ChatMessage &message = found->at(i);
            if (message.id == messageId || message.clientId == messageId)
                return message.attachment;
        }
        return std::nullopt;
    }
    try {
        return MessageAttachment::fromJson(frame::jsonFromScript(m_attachment));
    } catch (...) {
        return std::nullopt;
    }
}

void ChatPicture::load()
{
    // Counted before the checks, so that even a load that ends as "broken" right here makes the
    // results of earlier ones stale.
    const quint64 load = ++m_loads;
    m_image = QImage();
    update();
    const std::optional<MessageAttachment> attachment = resolveAttachment();
    design::PictureLoader *loader = design::PictureLoader::of(qmlEngine(this));
    const bool sealed = attachment && attachment->encryption.has_value();
    if (!attachment || !isHttpsUrl(attachment->url) || !loader || (sealed && (!m_state || m_chatId.isEmpty()))) {
        setStatus(QStringLiteral("broken"));
        return;
    }
    setStatus(QStringLiteral("loading"));
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    QSize shown = (QSizeF(width(), height()) * ratio).toSize();
    // A box without area is passed on as an invalid size, not as 0x0.
    if (shown.isEmpty())
        shown = QSize();
    m_loadedSize = shown;
    if (sealed)
        loadSealed(QPointer<ChatPicture>(this), QPointer<design::PictureLoader>(loader), m_state, *attachment, m_chatId, shown, load);
    else
        loadRemote(QPointer<ChatPicture>(this), QPointer<design::PictureLoader>(loader), QUrl(attachment->url), shown, load);
}

void ChatPicture::deliver(quint64 load, const QImage &image)
{
    if (load != m_loads)
        return;
    m_image = image;
    setStatus(image.isNull() ? QStringLiteral("broken") : QStringLiteral("ready"));
    update();
}

void ChatPicture::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    const QRectF box(0, 0, width(), height());
    // The picture covers the box and the overflow is shared by both sides: 400x200 in a 100x100
    // box becomes 200x100, drawn from x = -50, and the clip hides 50 on the left and on the right.
    const QSizeF scaled = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target((box.width() - scaled.width()) / 2, (box.height() - scaled.height()) / 2, scaled.width(),
                        scaled.height());
    QPainterPath clip;
    clip.addRoundedRect(box, m_radius, m_radius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(clip);
    painter->drawImage(target, m_image);
}

} // namespace kestalunid::conversation
