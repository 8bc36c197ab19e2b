#pragma once

// Calls a named operation of an operations object (Program.operations, or a stand-in written
// in QML for tests) from C++ and hears its pending operation: the `succeeded(result)` or
// `failed(message)` that it delivers. The handlers run only while `context` exists.

#include <QObject>
#include <QVariant>
#include <functional>

namespace kestalunid::frame {

// Returns false when the object has no such operation or it made no pending operation.
bool callPendingOperation(QObject *operations, const char *name, const QVariantList &arguments, QObject *context,
                          std::function<void(const QVariant &)> succeeded, std::function<void(const QString &)> failed);

} // namespace kestalunid::frame
