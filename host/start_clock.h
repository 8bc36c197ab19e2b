#pragma once

// Start marks for the start benchmark: with --trace-ui, or with the environment variable
// KESTALUNID_START_MARKS set to anything but "0", prints "start <step> <ms> cpu <ms>" on
// stdout: milliseconds since the process began (as the system counts it) and the CPU time
// the process has used so far (every thread). Without either, a mark costs one test.
// The interface reaches the clock through the start options ("startClock") and marks the
// steps only it sees (the first drawn frame of the home screen).

#include <QObject>
#include <QString>

namespace kestalunid {

class StartClock : public QObject {
    Q_OBJECT
public:
    explicit StartClock(bool traceUi, QObject *parent = nullptr);
    bool enabled() const { return m_enabled; }
    Q_INVOKABLE void mark(const QString &step) const;
    // Milliseconds from the process's start to now; negative when unknown.
    static double sinceProcessStart();
    // CPU milliseconds the process has used (user and system, all threads).
    static double processCpu();

private:
    bool m_enabled;
};

} // namespace kestalunid
