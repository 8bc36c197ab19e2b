/*
 * Prints timing lines for start-up steps, each with the time since the process began and the
 * processor time used. Whether it prints is settled once, in the constructor; the two measurements
 * are static and work without an instance. Both read Linux system interfaces and give -1 on other
 * systems.
 */
#include "start_clock.h"

#include <QFile>
#include <QList>
#include <cstdio>
#include <ctime>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace kestalunid {

StartClock::StartClock(bool traceUi, QObject *parent)
    : QObject(parent)
    , m_enabled(traceUi
                || (qEnvironmentVariableIsSet("KESTALUNID_START_MARKS")
                    && qEnvironmentVariable("KESTALUNID_START_MARKS") != QLatin1String("0")))
{
}

double StartClock::sinceProcessStart()
{
#ifdef Q_OS_LINUX
    // Field 22 of /proc/self/stat: start time in clock ticks after boot.
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The second field is the program name in brackets and may itself contain spaces or brackets,
    // so splitting starts after the last ")". The first piece is then field 3, which puts field 22
    // at index 19.
    const qsizetype close = text.lastIndexOf(')');
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() < 20)
        return -1;
    const double startTicks = fields.at(19).toDouble();
    timespec now{};
    // The boot-time clock includes time spent suspended, as the start ticks do, so the two can be
    // subtracted.
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
    return nowMs - startTicks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
#else
    return -1;
#endif
}

double StartClock::processCpu()
{
#ifdef Q_OS_LINUX
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return -1;
    const auto ms = [](const timeval &t) {
        return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
#else
    return -1;
#endif
}

void StartClock::mark(const QString &step) const
{
    if (!m_enabled)
        return;
    std::fprintf(stdout, "start %s %.1f cpu %.1f\n", step.toUtf8().constData(), sinceProcessStart(), processCpu());
    // Output to a pipe or file is buffered, so each mark is flushed to reach its reader at once.
    std::fflush(stdout);
}

} // namespace kestalunid
