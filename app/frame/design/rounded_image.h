#pragma once

// A picture scaled to cover its box and clipped to rounded corners (a circle when the radius
// is half the side). Drawn with QPainter so that it looks the same with and without a GPU.
// Loaded through the program's PictureLoader: off the UI thread, at the size shown, with the
// bearer token on the API's origin.

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>


namespace kestalunid::design {

class RoundedImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
public:
    enum Status { Null, Loading, Ready, Error };
    Q_ENUM(Status)

    explicit RoundedImage(QQuickItem *parent = nullptr);
    ~RoundedImage() override;

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    Status status() const { return m_status; }

    void paint(QPainter *painter) override;
    void componentComplete() override;
    // Where a finished load hands its picture (`load` counts the loads; older ones are dropped).
    void deliver(quint64 load, const QImage &image);

Q_SIGNALS:
    void sourceChanged();
    void radiusChanged();
    void statusChanged();

private:
    void load();
    void setStatus(Status status);

    QUrl m_source;
    qreal m_radius = 0;
    Status m_status = Null;
    QImage m_image;
    // Counts loads: a picture that arrives for an older source is dropped.
    quint64 m_loads = 0;
};

} // namespace kestalunid::design
