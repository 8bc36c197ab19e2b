#pragma once

// A video drawn inside a circle (QML type `RoundVideoView`): players and cameras hand their
// frames to its `videoSink`; the newest frame is scaled to cover the circle and painted with
// QPainter, so the round picture shows with any scene graph (the software one too).

#include <QImage>
#include <QQuickPaintedItem>
#include <QVideoFrame>
#include <QtQml/qqmlregistration.h>

class QVideoSink;

namespace kestalunid::media {

class RoundVideoView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *videoSink READ videoSinkObject CONSTANT)
    // A frame has arrived since the view was made (or cleared).
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY hasFrameChanged)
    // Drawn mirrored, as a camera facing the user is seen in a mirror.
    Q_PROPERTY(bool mirrored READ mirrored WRITE setMirrored NOTIFY mirroredChanged)
    // Frames drawn so far (tests read that the picture moves).
    Q_PROPERTY(int frameCount READ frameCount NOTIFY hasFrameChanged)
public:
    explicit RoundVideoView(QQuickItem *parent = nullptr);
    ~RoundVideoView() override;

    QObject *videoSinkObject() const;
    bool hasFrame() const { return !m_image.isNull(); }
    bool mirrored() const { return m_mirrored; }
    void setMirrored(bool mirrored);
    int frameCount() const { return m_frames; }

    // Forgets the frame shown.
    Q_INVOKABLE void clear();

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void hasFrameChanged();
    void mirroredChanged();

private:
    void frameArrived(const QVideoFrame &frame);

    QVideoSink *m_sink;
    QImage m_image;
    bool m_mirrored = false;
    int m_frames = 0;
};

} // namespace kestalunid::media
