#pragma once

#include <QDateTime>
#include <QVariant>
#include <optional>

namespace kestalunid::format {

// A user's last-seen time as QML hands it over: null, or an object whose "lastSeenAt" is a
// date or an ISO 8601 text; anything else counts as unknown.
std::optional<QDateTime> lastSeenOf(const QVariant &user);

} // namespace kestalunid::format
