#pragma once

// With --trace-ui, prints "start <step> <ms>" on stdout: milliseconds since the process
// began (as the system counts it), for the start benchmark.

#include <QByteArray>

namespace kestalunid {

class StartClock {
public:
    explicit StartClock(bool enabled);
    void mark(const char *step) const;
    // Milliseconds from the process's start to now; negative when unknown.
    static double sinceProcessStart();

private:
    bool m_enabled;
};

} // namespace kestalunid
