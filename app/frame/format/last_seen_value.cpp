/*
 * Extracts the last-seen time from a user object passed by QML, unwrapping a script value first
 * and then accepting a date or a parsable text.
 */
#include "last_seen_value.h"

#include "base/json/timestamp.h"

#include <QJSValue>

namespace kestalunid::format {

std::optional<QDateTime> lastSeenOf(const QVariant &user)
{
    QVariant value = user;
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    const QVariant seen = value.toMap().value(QStringLiteral("lastSeenAt"));
    // A date is passed on as it is, even an invalid one; _lastSeen checks validity itself.
    if (seen.metaType().id() == QMetaType::QDateTime)
        return seen.toDateTime();
    if (seen.metaType().id() == QMetaType::QString)
        if (const auto parsed = Timestamp::parse(seen.toString()))
            return parsed->toLocalDateTime();
    return std::nullopt;
}

} // namespace kestalunid::format
