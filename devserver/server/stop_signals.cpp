/*
 * Carries a signal from its handler to the Qt event loop as one byte through a socket pair,
 * because very few functions may be called inside a signal handler.
 */
#include "stop_signals.h"

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace kestalunid::devserver {

#ifdef Q_OS_UNIX
namespace {

int g_signalPipe[2] = {-1, -1};

void noteSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[0], &byte, 1); // async-signal-safe
}

} // namespace

void onStopSignals(QObject *context, std::function<void()> handler)
{
    // The pair is made once and reused; if that fails, the signals keep their present action.
    if (g_signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [handler = std::move(handler)] {
        char byte = 0;
        if (::read(g_signalPipe[1], &byte, 1) == 1)
            handler();
    });
    // Installed last, so that a caught signal finds its reader in place.
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
#else
void onStopSignals(QObject *, std::function<void()>)
{
}
#endif

} // namespace kestalunid::devserver
