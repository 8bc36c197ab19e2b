#pragma once

// `EdgeSwipe`: the way back by dragging a page from its left edge. It watches the mouse
// events of the items inside it without taking them: a press near the left edge goes to the
// control under it as usual (a back button gets its click), and only when that press turns
// into a drag to the right does the swipe take the mouse over and report the distance.

#include <QPointF>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QMouseEvent;

namespace kestalunid::design {

class EdgeSwipe : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // How far from the left edge a press may start a swipe.
    Q_PROPERTY(qreal edgeWidth READ edgeWidth WRITE setEdgeWidth NOTIFY edgeWidthChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
    // Whether a swipe may start (a page to go back from); the items inside stay enabled.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
public:
    explicit EdgeSwipe(QQuickItem *parent = nullptr);

    qreal edgeWidth() const { return m_edgeWidth; }
    void setEdgeWidth(qreal width);
    bool dragging() const { return m_dragging; }
    bool active() const { return m_active; }
    void setActive(bool active);

Q_SIGNALS:
    void edgeWidthChanged();
    void draggingChanged();
    void activeChanged();
    // The page follows the pointer: `distance` to the right of where the press was.
    void moved(qreal distance);
    void released(qreal distance);

protected:
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;

private:
    // True when the event now belongs to the swipe.
    bool follow(QEvent::Type type, QPointF scenePosition);
    void setDragging(bool dragging);

    qreal m_edgeWidth = 20;
    bool m_active = true;
    bool m_tracking = false;
    bool m_dragging = false;
    QPointF m_start;
    qreal m_distance = 0;
};

} // namespace kestalunid::design
