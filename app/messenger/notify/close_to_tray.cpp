/*
 * Filters a window's close events and turns them into hiding while the callback returns true;
 * otherwise they go on to the window.
 */
#include "close_to_tray.h"

#include <QEvent>

namespace kestalunid::messenger {

CloseToTray::CloseToTray(QWindow *window, std::function<bool()> keepRunning, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_keepRunning(std::move(keepRunning))
{
    if (m_window)
        m_window->installEventFilter(this);
}

CloseToTray::~CloseToTray()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

bool CloseToTray::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::Close || !m_keepRunning || !m_keepRunning())
        return false;
    // Refused: the window stays (hidden), and with it the program.
    event->ignore();
    m_window->hide();
    // Stops the event here, so the window's own close handling doesn't run.
    return true;
}

} // namespace kestalunid::messenger
