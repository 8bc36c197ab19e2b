#pragma once

// How the messenger screens write times, dates, durations, presence, sizes and media types.
// Pure functions: every "now" is a parameter so that the rules can be checked at any time.

#include <QDateTime>
#include <QString>
#include <optional>

namespace kestalunid::format {

// 24-hour "HH:mm" of the local time.
QString _time(const QDateTime &value);
// `_time` for today, otherwise "dd.MM".
QString _shortTime(const QDateTime &value, const QDateTime &now);
// Same local calendar day.
bool _sameDay(const QDateTime &a, const QDateTime &b);
// "Сегодня", "Вчера", "5 марта" or "5 марта 2024" (year only when it is not the current one).
QString _conversationDateLabel(const QDateTime &value, const QDateTime &now);
// Whole minutes (at least two digits, not capped at 60) ":" seconds, e.g. "03:07", "125:00".
QString _duration(qint64 seconds);
// Presence line of a user seen at `lastSeen` (none: "не в сети").
QString _lastSeen(const std::optional<QDateTime> &lastSeen, const QDateTime &now);
// "512 Б", "1.5 КБ", "3.0 МБ".
QString _fileSize(qint64 bytes);
// Text after the last point; none without a point, or when that point starts or ends the name.
std::optional<QString> _fileExtension(const QString &fileName);
// Media type of a (case-insensitive) extension; "application/octet-stream" for anything else.
QString _mimeType(const std::optional<QString> &extension);

} // namespace kestalunid::format
