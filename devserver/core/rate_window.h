#pragma once

// Counts events per key (an e-mail address, a client address) over a sliding time window.

#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>

namespace kestalunid::devserver {

class RateWindow {
public:
    RateWindow(int allowed, std::int64_t windowMicros) : m_allowed(allowed), m_window(windowMicros) {}

    // Microseconds until `key` may have another event (0: it may now).
    std::int64_t wait(const QString &key, std::int64_t now);
    void count(const QString &key, std::int64_t now);

private:
    void forgetBefore(std::int64_t since);

    int m_allowed;
    std::int64_t m_window;
    QHash<QString, QList<std::int64_t>> m_events; // oldest first
};

} // namespace kestalunid::devserver
