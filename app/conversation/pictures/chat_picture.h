#pragma once

// A picture of a message (QML type `ChatPicture`), scaled to cover its box and clipped to
// rounded corners. Decoded off the UI thread at the size it is drawn (device pixels) through
// the program's PictureLoader, which caches decoded pictures. A sealed picture is opened
// through the state's attachment download (which decrypts); an unsealed one is fetched only
// over https. A picture whose header tells a giant size, or bytes that are not a picture,
// end as "broken" without a large allocation.

#include "base/models/models.h"

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QVariantMap>

namespace kestalunid {
class AppState;
}

namespace kestalunid::conversation {

class ChatPicture : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QObject *appState READ appStateObject WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)
    // A row of TimelineModel.messageAt (its messageId finds the record, sealed ones included),
    // or an attachment map {url, name, mimeType, size, encryption…}.
    Q_PROPERTY(QVariantMap attachment READ attachment WRITE setAttachment NOTIFY attachmentChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    // "loading", "ready" or "broken".
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
public:
    explicit ChatPicture(QQuickItem *parent = nullptr);
    ~ChatPicture() override;

    QObject *appStateObject() const;
    void setAppState(QObject *state);
    QString chatId() const { return m_chatId; }
    void setChatId(const QString &chatId);
    QVariantMap attachment() const { return m_attachment; }
    void setAttachment(const QVariantMap &attachment);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    QString status() const { return m_status; }
    // The decoded picture (null until ready).
    QImage image() const { return m_image; }

    void paint(QPainter *painter) override;
    void componentComplete() override;
    // Where a finished load hands its picture; loads older than the newest are dropped.
    void deliver(quint64 load, const QImage &image);

Q_SIGNALS:
    void appStateChanged();
    void chatIdChanged();
    void attachmentChanged();
    void radiusChanged();
    void statusChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void load();
    void setStatus(const QString &status);
    // The attachment record: from the state's timeline by message id, else from the map.
    std::optional<MessageAttachment> resolveAttachment() const;

    QPointer<AppState> m_state;
    QString m_chatId;
    QVariantMap m_attachment;
    qreal m_radius = 10;
    QString m_status = QStringLiteral("loading");
    QImage m_image;
    QSize m_loadedSize;
    quint64 m_loads = 0;
};

} // namespace kestalunid::conversation
