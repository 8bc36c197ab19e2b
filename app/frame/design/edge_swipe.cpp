/*
 * Recognises a rightward drag that starts at the left edge. Mouse events reach one small state
 * machine, follow(), either through the child filter or through the item's own handlers. A press
 * arms tracking, a far enough move turns it into a drag and takes the mouse grab, and a release or
 * a lost grab ends it.
 */
#include "edge_swipe.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

namespace kestalunid::design {

EdgeSwipe::EdgeSwipe(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Without this flag Qt does not call childMouseEventFilter for presses on the items inside.
    setFiltersChildMouseEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
}

void EdgeSwipe::setEdgeWidth(qreal width)
{
    if (qFuzzyCompare(width, m_edgeWidth))
        return;
    m_edgeWidth = width;
    Q_EMIT edgeWidthChanged();
}

void EdgeSwipe::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
}

void EdgeSwipe::setDragging(bool dragging)
{
    if (dragging == m_dragging)
        return;
    m_dragging = dragging;
    Q_EMIT draggingChanged();
}

bool EdgeSwipe::follow(QEvent::Type type, QPointF scenePosition)
{
    // Filtered events belong to children with their own coordinates, so scene positions are mapped
    // to this item.
    const QPointF at = mapFromScene(scenePosition);
    switch (type) {
    case QEvent::MouseButtonPress:
        // The active flag is read only at the press; turning it off later does not stop a swipe
        // under way.
        m_tracking = m_active && at.x() >= 0 && at.x() < m_edgeWidth;
        m_start = at;
        m_distance = 0;
        setDragging(false);
        return false;
    case QEvent::MouseMove: {
        if (!m_tracking)
            return false;
        const QPointF delta = at - m_start;
        if (!m_dragging) {
            // a drag to the right, more sideways than down
            if (delta.x() < QGuiApplication::styleHints()->startDragDistance() || qAbs(delta.y()) > delta.x())
                return false;
            setDragging(true);
            grabMouse();
            // Keeps other items, such as a Flickable around this one, from taking the grab during
            // the drag.
            setKeepMouseGrab(true);
        }
        // Moving left of the press point reports 0, never a negative distance.
        m_distance = qMax<qreal>(0, delta.x());
        Q_EMIT moved(m_distance);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        m_tracking = false;
        if (!m_dragging)
            return false;
        // The flag must be cleared before ungrabMouse(), or mouseUngrabEvent() would still see a
        // drag and emit an extra released(0).
        setDragging(false);
        setKeepMouseGrab(false);
        ungrabMouse();
        Q_EMIT released(m_distance);
        return true;
    }
    default:
        return false;
    }
}

bool EdgeSwipe::childMouseEventFilter(QQuickItem *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A move carries no button of its own, so the held buttons are checked as well.
        if (mouse->button() != Qt::LeftButton && !(mouse->buttons() & Qt::LeftButton)
            && event->type() != QEvent::MouseButtonRelease)
            return false;
        return follow(event->type(), mouse->scenePosition());
    }
    default:
        return false;
    }
}

void EdgeSwipe::mousePressEvent(QMouseEvent *event)
{
    follow(QEvent::MouseButtonPress, event->scenePosition());
    // a press on nothing at the edge is kept, so that its drag comes here
    event->setAccepted(m_tracking);
}

void EdgeSwipe::mouseMoveEvent(QMouseEvent *event)
{
    follow(QEvent::MouseMove, event->scenePosition());
}

void EdgeSwipe::mouseReleaseEvent(QMouseEvent *event)
{
    follow(QEvent::MouseButtonRelease, event->scenePosition());
}

// The grab was lost before a release: a drag under way ends with distance 0, whatever was reached.
void EdgeSwipe::mouseUngrabEvent()
{
    if (m_dragging) {
        setDragging(false);
        Q_EMIT released(0);
    }
    m_tracking = false;
}

} // namespace kestalunid::design
