#pragma once

// What every fuzz target shares: the application object that timers, deferred deletions and
// worker results need, and the check that turns a broken expectation into a crash libFuzzer
// records together with its input.

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace kestalunid::fuzzing {

inline QByteArray bytesOf(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// One application object for the whole run.
inline QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "kestalunid-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Lets queued work (deferred deletions, finished workers, zero timers) run.
inline void settle()
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

[[noreturn]] inline void broken(const char *what, const char *file, int line)
{
    std::fprintf(stderr, "Broken expectation: %s (%s:%d)\n", what, file, line);
    std::abort();
}

// Splits the input at its first byte: a selector for the form to try, and the rest.
struct Selected {
    std::uint8_t selector = 0;
    QByteArray rest;
};

inline Selected select(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return {};
    return {data[0], bytesOf(data + 1, size - 1)};
}

} // namespace kestalunid::fuzzing

#define FUZZ_EXPECT(condition)                                                                                   \
    do {                                                                                                         \
        if (!(condition))                                                                                        \
            ::kestalunid::fuzzing::broken(#condition, __FILE__, __LINE__);                                       \
    } while (false)
