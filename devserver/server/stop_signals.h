#pragma once

// SIGTERM and SIGINT as events: the handler runs on the event loop of `context`'s thread,
// once per signal, instead of the process ending at once.

#include <QObject>
#include <functional>

namespace kestalunid::devserver {

void onStopSignals(QObject *context, std::function<void()> handler);

} // namespace kestalunid::devserver
