#pragma once

// A picture given as bytes (a downloaded or opened attachment), decoded off the UI thread
// and drawn scaled to the item, keeping its proportions. `status` says whether the bytes
// made a picture.

#include <QByteArray>
#include <QFutureWatcher>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace kestalunid::media {

class DecodedPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QByteArray bytes READ bytes WRITE setBytes NOTIFY bytesChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    // The picture's own size in pixels (0 × 0 until decoded).
    Q_PROPERTY(QSize pictureSize READ pictureSize NOTIFY statusChanged)
public:
    enum Status { Null, Loading, Ready, Error };
    Q_ENUM(Status)

    explicit DecodedPicture(QQuickItem *parent = nullptr);
    ~DecodedPicture() override;

    QByteArray bytes() const { return m_bytes; }
    void setBytes(const QByteArray &bytes);
    Status status() const { return m_status; }
    QSize pictureSize() const { return m_image.size(); }

    void paint(QPainter *painter) override;

    // The picture in the bytes (orientation applied); a null picture when they hold none.
    static QImage decode(const QByteArray &bytes);

Q_SIGNALS:
    void bytesChanged();
    void statusChanged();

private:
    void onDecoded();
    void setStatus(Status status);

    QByteArray m_bytes;
    QImage m_image;
    Status m_status = Null;
    QFutureWatcher<QImage> m_decoding;
    quint64 m_generation = 0;
    quint64 m_decodingGeneration = 0;
};

} // namespace kestalunid::media
