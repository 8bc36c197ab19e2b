/*
 * Converts between ISO 8601 text, QDateTime and a count of microseconds since the epoch. QDateTime
 * does the calendar and time zone work in milliseconds, and the finer digits are carried beside it
 * by hand. Within the years that parse accepts, a text written by toIsoString reads back as the
 * same instant.
 */
#include "timestamp.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace kestalunid {

namespace {
constexpr std::int64_t kMicrosPerMilli = 1000;

// Rounds down where plain division rounds toward zero: for -1500 and 1000 it gives -2, not -1.
// Times before 1970 need this, or the microseconds left over would be negative.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
} // namespace

Timestamp Timestamp::fromDateTime(const QDateTime &dateTime)
{
    return Timestamp(dateTime.toMSecsSinceEpoch() * kMicrosPerMilli);
}

Timestamp Timestamp::now()
{
    return fromDateTime(QDateTime::currentDateTimeUtc());
}

std::optional<Timestamp> Timestamp::parse(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?(Z|z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // Seconds may be left out and count as 0; a value of 60 is refused by the QTime check below.
    const int seconds = match.captured(6).isEmpty() ? 0 : match.captured(6).toInt();
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), seconds);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    // Padding on the right turns the digits into microseconds: ".5" becomes "500000", and
    // ".1234567" is cut to "123456".
    QString fraction = match.captured(7).left(6);
    std::int64_t fractionMicros = 0;
    if (!fraction.isEmpty())
        fractionMicros = fraction.leftJustified(6, QLatin1Char('0')).toLongLong();

    const QString zone = match.captured(8);
    QDateTime dateTime;
    if (zone.isEmpty()) {
        dateTime = QDateTime(date, time, Qt::LocalTime);
    } else if (zone == QLatin1String("Z") || zone == QLatin1String("z")) {
        dateTime = QDateTime(date, time, Qt::UTC);
    } else {
        const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
        QString digits = zone.mid(1);
        digits.remove(QLatin1Char(':'));
        // "+05:30" and "+0530" both give 5 * 3600 + 30 * 60 = 19800 seconds; "+05" has no minutes
        // and gives 18000.
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() >= 4 ? digits.mid(2, 2).toInt() : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        dateTime = QDateTime(date, time, Qt::OffsetFromUTC, sign * (hours * 3600 + minutes * 60));
    }
    if (!dateTime.isValid())
        return std::nullopt;
    // Only instants whose UTC year has four digits: the written form (toIsoString) must read
    // back, or a stored list holding the time could not be read again.
    const int utcYear = dateTime.toUTC().date().year();
    if (utcYear < 1 || utcYear > 9999)
        return std::nullopt;
    return Timestamp(dateTime.toMSecsSinceEpoch() * kMicrosPerMilli + fractionMicros);
}

QString Timestamp::toIsoString() const
{
    // For -1500 this gives -2 ms and 500 extra microseconds, written as
    // 1969-12-31T23:59:59.998500Z.
    const std::int64_t millis = floorDiv(m_micros, kMicrosPerMilli);
    const std::int64_t extraMicros = m_micros - millis * kMicrosPerMilli;
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC);
    QString text = utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (extraMicros != 0)
        text += QStringLiteral("%1").arg(extraMicros, 3, 10, QLatin1Char('0'));
    text += QLatin1Char('Z');
    return text;
}

QDateTime Timestamp::toLocalDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(floorDiv(m_micros, kMicrosPerMilli), Qt::LocalTime);
}

} // namespace kestalunid
