/*
 * Turns times, lengths, sizes and file names into the short Russian texts of the interface. The
 * date functions convert to local time before they compare or print, so days change at local
 * midnight. Nothing here reads the clock or keeps state apart from a constant table of media
 * types, and results depend on the arguments and the local time zone.
 */
#include "format_helpers.h"

#include <QHash>
#include <array>

namespace kestalunid::format {

namespace {

// Two is a minimum width: 7 becomes "07", and 125 stays "125", which _duration relies on for long
// calls.
QString padded(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// In the genitive, because the month follows a day number. The order is January to December, so
// the index is the month minus one.
constexpr std::array<const char16_t *, 12> genitiveMonths{
    u"января", u"февраля", u"марта",    u"апреля",  u"мая",    u"июня",
    u"июля",   u"августа", u"сентября", u"октября", u"ноября", u"декабря"};

} // namespace

QString _time(const QDateTime &value)
{
    const QTime time = value.toLocalTime().time();
    return padded(time.hour()) + QLatin1Char(':') + padded(time.minute());
}

QString _shortTime(const QDateTime &value, const QDateTime &now)
{
    if (_sameDay(value, now))
        return _time(value);
    const QDate date = value.toLocalTime().date();
    return padded(date.day()) + QLatin1Char('.') + padded(date.month());
}

bool _sameDay(const QDateTime &a, const QDateTime &b)
{
    // Both sides are converted first: in a UTC+3 zone, 23:30 UTC and 00:30 UTC the next day are
    // 02:30 and 03:30 of one local day.
    return a.toLocalTime().date() == b.toLocalTime().date();
}

QString _conversationDateLabel(const QDateTime &value, const QDateTime &now)
{
    const QDate date = value.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    // Calendar days, not elapsed hours / 24: a day with a daylight-saving change is 23 or 25
    // hours long, and yesterday must still read "Вчера".
    const qint64 days = date.daysTo(today);
    // Dates after today give a negative count and fall through to the written date, so tomorrow
    // reads like "6 марта".
    if (days == 0)
        return QStringLiteral("Сегодня");
    if (days == 1)
        return QStringLiteral("Вчера");
    // An invalid date has already returned above, since daysTo gives 0 for it, so the month is 1
    // to 12 and the index 0 to 11.
    QString label = QString::number(date.day()) + QLatin1Char(' ')
        + QString::fromUtf16(genitiveMonths.at(static_cast<std::size_t>(date.month() - 1)));
    if (date.year() != today.year())
        label += QLatin1Char(' ') + QString::number(date.year());
    return label;
}

QString _duration(qint64 seconds)
{
    // A negative length (clock skew in a record) reads as nothing elapsed.
    const qint64 total = std::max<qint64>(0, seconds);
    // 187 seconds give 3 and 7, so "03:07"; 7500 seconds give "125:00", as hours are not split
    // off.
    return padded(total / 60) + QLatin1Char(':') + padded(total % 60);
}

QString _lastSeen(const std::optional<QDateTime> &lastSeen, const QDateTime &now)
{
    if (!lastSeen || !lastSeen->isValid())
        return QStringLiteral("не в сети");
    const qint64 seconds = lastSeen->secsTo(now);
    // A time slightly ahead of now gives negative seconds and also lands here, so clock
    // differences read as just now.
    if (seconds < 60)
        return QStringLiteral("был(а) только что");
    // The divisions round down: 3599 seconds read as 59 minutes, 3600 as 1 hour and 86399 as 23
    // hours. From 86400 on, the local date is shown without a year.
    if (seconds < 3600)
        return QStringLiteral("был(а) %1 мин назад").arg(seconds / 60);
    if (seconds < 24 * 3600)
        return QStringLiteral("был(а) %1 ч назад").arg(seconds / 3600);
    const QDate date = lastSeen->toLocalTime().date();
    return QStringLiteral("был(а) ") + padded(date.day()) + QLatin1Char('.') + padded(date.month());
}

// Units step by 1024, and the unit is chosen before rounding: 1536 gives "1.5 КБ", while 1048575
// is still below the limit and gives "1024.0 КБ". Megabytes are the largest unit. QString::number
// writes a decimal point whatever the locale.
QString _fileSize(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" Б");
    if (bytes < 1048576)
        return QString::number(static_cast<double>(bytes) / 1024.0, 'f', 1) + QStringLiteral(" КБ");
    return QString::number(static_cast<double>(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" МБ");
}

std::optional<QString> _fileExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // lastIndexOf gives -1 without a point, which the first test covers together with names like
    // ".bashrc". "archive.tar.gz" gives "gz".
    if (dot <= 0 || dot == fileName.size() - 1)
        return std::nullopt;
    return fileName.mid(dot + 1);
}

QString _mimeType(const std::optional<QString> &extension)
{
    // Built once, on the first call. Keys must be lower case and without the point, because the
    // lookup lowers the extension and _fileExtension leaves the point out.
    static const QHash<QString, QString> types{
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
        {QStringLiteral("webm"), QStringLiteral("video/webm")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("zip"), QStringLiteral("application/zip")},
        {QStringLiteral("docx"), QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral("xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral("pptx"), QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral("m4a"), QStringLiteral("audio/mp4")},
        {QStringLiteral("aac"), QStringLiteral("audio/aac")},
        {QStringLiteral("ogg"), QStringLiteral("audio/ogg")},
        {QStringLiteral("wav"), QStringLiteral("audio/wav")},
    };
    if (!extension)
        return QStringLiteral("application/octet-stream");
    return types.value(extension->toLower(), QStringLiteral("application/octet-stream"));
}

} // namespace kestalunid::format
