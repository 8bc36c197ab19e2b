#pragma once

// How long the event loop of the calling (UI) thread could not run while a benchmark awaits
// some work. A 1 ms timer ticks; between two ticks the probe records the wall-clock gap and
// the CPU time this thread spent. A long gap with little CPU time means the thread was not
// scheduled (a loaded machine), a long gap with as much CPU time means our own code held
// the thread: the second figure is the one the code is answerable for.

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <time.h>

namespace kestalunid::bench {

class StallProbe {
public:
    StallProbe()
    {
        m_ticker.setInterval(1);
        m_ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
    }

    void start()
    {
        m_longestGapNs = 0;
        m_longestBusyNs = 0;
        m_wall.start();
        m_lastWallNs = 0;
        m_lastCpuNs = threadCpuNs();
        m_ticker.start();
    }

    void stop()
    {
        tick();
        m_ticker.stop();
    }

    // Longest wall-clock time between two turns of the event loop, beyond the 1 ms interval.
    double longestGapMs() const { return double(m_longestGapNs) / 1e6; }
    // Longest CPU time this thread spent between two turns (the thread was busy, not waiting).
    double longestBusyMs() const { return double(m_longestBusyNs) / 1e6; }

    static qint64 threadCpuNs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }

private:
    void tick()
    {
        const qint64 wall = m_wall.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        m_longestGapNs = std::max(m_longestGapNs, wall - m_lastWallNs - 1'000'000);
        m_longestBusyNs = std::max(m_longestBusyNs, cpu - m_lastCpuNs);
        m_lastWallNs = wall;
        m_lastCpuNs = cpu;
    }

    QTimer m_ticker;
    QElapsedTimer m_wall;
    qint64 m_lastWallNs = 0;
    qint64 m_lastCpuNs = 0;
    qint64 m_longestGapNs = 0;
    qint64 m_longestBusyNs = 0;
};

} // namespace kestalunid::bench
