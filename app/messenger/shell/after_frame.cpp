#include "after_frame.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace kestalunid::messenger {

AfterFrame::AfterFrame(QObject *parent)
    : QObject(parent)
{
}

AfterFrame::~AfterFrame() = default;

QQuickItem *AfterFrame::item() const
{
    return m_item;
}

void AfterFrame::setItem(QQuickItem *item)
{
    if (item == m_item)
        return;
    disconnect(m_windowChange);
    m_item = item;
    if (m_item)
        m_windowChange = connect(m_item, &QQuickItem::windowChanged, this, &AfterFrame::watchWindow);
    watchWindow();
    Q_EMIT itemChanged();
}

void AfterFrame::request()
{
    if (!m_pending) {
        m_pending = true;
        Q_EMIT pendingChanged();
    }
    watchWindow();
}

void AfterFrame::watchWindow()
{
    QQuickWindow *window = m_item ? m_item->window() : nullptr;
    if (window != m_window) {
        disconnect(m_frame);
        m_window = window;
        // The threaded render loop reports the frame from its render thread: the queued
        // connection brings it to this object's thread.
        if (m_window)
            m_frame = connect(m_window, &QQuickWindow::frameSwapped, this, &AfterFrame::frameDrawn, Qt::QueuedConnection);
    }
    if (m_pending && m_window)
        m_window->update(); // a frame is drawn even when nothing else changes
}

void AfterFrame::frameDrawn()
{
    if (!m_pending)
        return;
    m_pending = false;
    Q_EMIT pendingChanged();
    Q_EMIT drawn();
}

} // namespace kestalunid::messenger
