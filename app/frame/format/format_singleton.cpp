/*
 * Exposes the free formatting functions to QML. The methods adapt types that QML can pass, such as
 * doubles and variants, supply the current time where a function needs it and leave the formatting
 * rules to the functions in the format namespace. The object itself holds no state.
 */
#include "format_singleton.h"

#include "last_seen_value.h"
#include "design/kilm_motion.h"
#include "format_helpers.h"

#include <cmath>

namespace kestalunid::format {

FormatSingleton::FormatSingleton(QObject *parent)
    : QObject(parent)
{
}

QString FormatSingleton::_time(const QDateTime &value) const
{
    return format::_time(value);
}

QString FormatSingleton::_shortTime(const QDateTime &value) const
{
    return format::_shortTime(value, QDateTime::currentDateTime());
}

bool FormatSingleton::_sameDay(const QDateTime &a, const QDateTime &b) const
{
    return format::_sameDay(a, b);
}

QString FormatSingleton::_conversationDateLabel(const QDateTime &value) const
{
    return format::_conversationDateLabel(value, QDateTime::currentDateTime());
}

QString FormatSingleton::_duration(double seconds) const
{
    // NaN and infinity have no integer value and the cast would be undefined, so they count as 0.
    // Fractions are cut off: 59.9 becomes 59.
    return format::_duration(std::isfinite(seconds) ? static_cast<qint64>(seconds) : 0);
}

QString FormatSingleton::_lastSeen(const QVariant &user) const
{
    return format::_lastSeen(lastSeenOf(user), QDateTime::currentDateTime());
}

QString FormatSingleton::_fileSize(double bytes) const
{
    return format::_fileSize(std::isfinite(bytes) ? static_cast<qint64>(bytes) : 0);
}

QVariant FormatSingleton::_fileExtension(const QString &fileName) const
{
    const auto extension = format::_fileExtension(fileName);
    // A wrapped nullptr reaches QML as null, whereas an empty QVariant would arrive as undefined.
    return extension ? QVariant(*extension) : QVariant::fromValue(nullptr);
}

QString FormatSingleton::_mimeType(const QVariant &extension) const
{
    // The null that _fileExtension returns may be passed straight in; like other non-text values
    // it yields the default type.
    if (extension.metaType().id() != QMetaType::QString)
        return format::_mimeType(std::nullopt);
    return format::_mimeType(extension.toString());
}

bool FormatSingleton::_motionAllowed() const
{
    return design::KilmPlatform::instance()->platformMotionAllowed();
}

} // namespace kestalunid::format
