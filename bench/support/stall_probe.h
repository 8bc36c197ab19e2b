#pragma once

// How long the event loop of the calling (UI) thread could not run while a benchmark awaits
// some work. A 1 ms timer ticks; between two ticks the probe records the wall-clock gap and
// the CPU time this thread spent. A long gap with little CPU time means the thread was not
// scheduled (a loaded machine), a long gap with as much CPU time means our own code held
// the thread: the second figure is the one the code is answerable for.

#include <QElapsedTimer>
#include <QTimer>
#include <QList>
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

    struct Stall {
        qint64 startMonotonicNs = 0;
        qint64 endMonotonicNs = 0;
        qint64 busyNs = 0;
    };

    // Keeps every stall whose wall time exceeds `ms` (0: none are kept).
    void reportOver(double ms) { m_reportOverNs = qint64(ms * 1e6); }
    const QList<Stall> &stalls() const { return m_stalls; }

    void start()
    {
        m_longestGapNs = 0;
        m_longestBusyNs = 0;
        m_stalls.clear();
        m_lastMonotonicNs = monotonicNs();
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

    static qint64 threadCpuNs() { return clockNs(CLOCK_THREAD_CPUTIME_ID); }
    static qint64 monotonicNs() { return clockNs(CLOCK_MONOTONIC); }

private:
    static qint64 clockNs(clockid_t clock)
    {
        timespec now{};
        clock_gettime(clock, &now);
        return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }

    void tick()
    {
        const qint64 wall = m_wall.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        const qint64 gap = wall - m_lastWallNs - 1'000'000;
        m_longestGapNs = std::max(m_longestGapNs, gap);
        m_longestBusyNs = std::max(m_longestBusyNs, cpu - m_lastCpuNs);
        if (m_reportOverNs > 0) {
            const qint64 monotonic = monotonicNs();
            if (monotonic - m_lastMonotonicNs - 1'000'000 > m_reportOverNs)
                m_stalls.append({m_lastMonotonicNs, monotonic, cpu - m_lastCpuNs});
            m_lastMonotonicNs = monotonic;
        }
        m_lastWallNs = wall;
        m_lastCpuNs = cpu;
    }

    QTimer m_ticker;
    QElapsedTimer m_wall;
    qint64 m_lastWallNs = 0;
    qint64 m_lastCpuNs = 0;
    qint64 m_longestGapNs = 0;
    qint64 m_longestBusyNs = 0;
    qint64 m_reportOverNs = 0;
    qint64 m_lastMonotonicNs = 0;
    QList<Stall> m_stalls;
};

} // namespace kestalunid::bench
