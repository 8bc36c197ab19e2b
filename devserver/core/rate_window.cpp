/*
 * Stores the times of past events per key and works out how long a key must pause. Asking with
 * wait records nothing, so a caller follows an accepted event with count.
 */
#include "rate_window.h"

namespace kestalunid::devserver {

namespace {
constexpr qsizetype kPruneAbove = 4096;
} // namespace

std::int64_t RateWindow::wait(const QString &key, std::int64_t now)
{
    auto it = m_events.find(key);
    if (it == m_events.end())
        return 0;
    QList<std::int64_t> &events = *it;
    while (!events.isEmpty() && events.first() <= now - m_window)
        events.removeFirst();
    if (events.size() < m_allowed)
        return 0;
    // With 3 allowed, a window of 100 and events at 10, 40 and 70, the wait at 80 is 10 + 100 - 80
    // = 30.
    return events[events.size() - m_allowed] + m_window - now;
}

void RateWindow::count(const QString &key, std::int64_t now)
{
    if (m_events.size() > kPruneAbove)
        forgetBefore(now - m_window);
    m_events[key].append(now);
}

void RateWindow::forgetBefore(std::int64_t since)
{
    for (auto it = m_events.begin(); it != m_events.end();) {
        if (it->isEmpty() || it->last() <= since)
            it = m_events.erase(it);
        else
            ++it;
    }
}

} // namespace kestalunid::devserver
