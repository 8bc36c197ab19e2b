// Table tests of the messenger's formatting helpers.

#include "format/format_helpers.h"
#include "format/last_seen_value.h"

#include <QTest>
#include <QTimeZone>

using namespace kestalunid::format;

namespace {

// Builds times in the machine's own zone, so the expected texts hold wherever the tests run. The
// default of noon keeps rows that care only about the date well away from midnight.
QDateTime local(int y, int mo, int d, int h = 12, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

} // namespace

class TestFormatHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void time_data()
    {
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("padded hour and minute") << local(2026, 3, 7, 9, 5) << "09:05";
        QTest::newRow("midnight") << local(2026, 3, 7, 0, 0) << "00:00";
        QTest::newRow("24-hour clock") << local(2026, 3, 7, 23, 59) << "23:59";
        // toUTC() keeps the instant and changes only its representation. Converting back to local
        // time must give 09:05 in any zone, so the row doesn't depend on the machine's offset.
        QTest::newRow("utc value shown in local time")
            << QDateTime(QDate(2026, 3, 7), QTime(9, 5), Qt::LocalTime).toUTC() << "09:05";
    }
    void time()
    {
        QFETCH(QDateTime, value);
        QFETCH(QString, expected);
        QCOMPARE(_time(value), expected);
    }

    // The choice between time and date goes by calendar day, not by elapsed hours. The reference
    // time is passed in as a column, so the results don't depend on the real clock.
    void shortTime_data()
    {
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("expected");
        const QDateTime now = local(2026, 12, 15, 18, 30);
        QTest::newRow("today gives the time") << local(2026, 12, 15, 9, 5) << now << "09:05";
        QTest::newRow("other day gives day.month") << local(2026, 3, 7, 9, 5) << now << "07.03";
        // Only 18 hours 31 minutes before now, but on another date, so it shows the date.
        QTest::newRow("yesterday late evening") << local(2026, 12, 14, 23, 59) << now << "14.12";
        // Guards against comparing just day and month: the year makes this another day, though the
        // short form doesn't print the year.
        QTest::newRow("same day and month, other year") << local(2025, 12, 15, 9, 5) << now << "15.12";
    }
    void shortTime()
    {
        QFETCH(QDateTime, value);
        QFETCH(QDateTime, now);
        QFETCH(QString, expected);
        QCOMPARE(_shortTime(value, now), expected);
    }

    void sameDay_data()
    {
        QTest::addColumn<QDateTime>("a");
        QTest::addColumn<QDateTime>("b");
        QTest::addColumn<bool>("expected");
        // Almost 24 hours apart and still the same day, while the next row is one minute apart and
        // is not. Together they rule out a check based on the time difference.
        QTest::newRow("morning and night") << local(2026, 5, 1, 0, 0) << local(2026, 5, 1, 23, 59) << true;
        QTest::newRow("across midnight") << local(2026, 5, 1, 23, 59) << local(2026, 5, 2, 0, 0) << false;
        QTest::newRow("same day, other month") << local(2026, 5, 1) << local(2026, 6, 1) << false;
        QTest::newRow("same day, other year") << local(2025, 5, 1) << local(2026, 5, 1) << false;
    }
    void sameDay()
    {
        QFETCH(QDateTime, a);
        QFETCH(QDateTime, b);
        QFETCH(bool, expected);
        QCOMPARE(_sameDay(a, b), expected);
    }

    void conversationDateLabel_data()
    {
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("expected");
        // An early hour is chosen on purpose: at 08:00, 22:00 on the previous day is only 10 hours
        // back, and the midnight that began that day is 32 hours back. Both must read "Вчера".
        const QDateTime now = local(2026, 12, 15, 8, 0);
        QTest::newRow("today") << local(2026, 12, 15, 0, 1) << now << "Сегодня";
        QTest::newRow("yesterday evening, under 24 hours ago") << local(2026, 12, 14, 22, 0) << now << "Вчера";
        QTest::newRow("yesterday just after midnight") << local(2026, 12, 14, 0, 0) << now << "Вчера";
        QTest::newRow("two days ago, this year") << local(2026, 12, 13) << now << "13 декабря";
        QTest::newRow("earlier this year, no padding") << local(2026, 3, 5) << now << "5 марта";
        // The year is added only when it differs from the year of now.
        QTest::newRow("another year") << local(2024, 3, 5) << now << "5 марта 2024";
        // Month names must be in the genitive case, as Russian dates require, and not in the
        // nominative form used for a month standing alone.
        QTest::newRow("january genitive") << local(2026, 1, 1) << now << "1 января";
        QTest::newRow("may genitive") << local(2026, 5, 9) << now << "9 мая";
        // Two days ahead must not be mistaken for today or yesterday, for example by a test such
        // as "less than two days old".
        QTest::newRow("a future date is a date") << local(2026, 12, 17) << now << "17 декабря";
        // This row has its own now. The times are 90 minutes apart but in different years, so the
        // check for yesterday has to come before the one for another year; otherwise the label
        // would be "31 декабря 2025".
        QTest::newRow("new year's eve seen on new year's day") << local(2025, 12, 31, 23, 0)
                                                            << local(2026, 1, 1, 0, 30) << "Вчера";
    }
    void conversationDateLabel()
    {
        QFETCH(QDateTime, value);
        QFETCH(QDateTime, now);
        QFETCH(QString, expected);
        QCOMPARE(_conversationDateLabel(value, now), expected);
    }

    void conversationDateLabelAcrossDaylightSaving()
    {
        // In a zone with a 23-hour day, yesterday is still "Вчера".
        const QTimeZone berlin("Europe/Berlin");
        // QSKIP leaves the function, so without zone data the environment is not touched.
        if (!berlin.isValid())
            QSKIP("no time zone data");
        const QByteArray saved = qgetenv("TZ");
        // The helper works in local time, so the process zone itself has to be Berlin;
        // constructing the dates with a QTimeZone would not test the same path.
        qputenv("TZ", "Europe/Berlin");
        const QDateTime yesterday(QDate(2026, 3, 28), QTime(10, 0), Qt::LocalTime);
        // Clocks go forward in the night before this moment, so it is 23 hours after the other
        // one. Dividing by 24 hours would give 0 days and the label for today; comparing dates
        // gives 1.
        const QDateTime now(QDate(2026, 3, 29), QTime(10, 0), Qt::LocalTime);
        QCOMPARE(_conversationDateLabel(yesterday, now), QStringLiteral("Вчера"));
        if (saved.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", saved);
    }

    // Minutes are the largest unit and are padded to at least two digits: 187 seconds is 3 * 60 +
    // 7, which gives "03:07", and 3600 seconds stays "60:00" rather than rolling over into hours.
    void duration_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "00:00";
        QTest::newRow("187 seconds") << qint64(187) << "03:07";
        QTest::newRow("59 seconds") << qint64(59) << "00:59";
        QTest::newRow("one hour is not capped") << qint64(3600) << "60:00";
        QTest::newRow("125 minutes") << qint64(125 * 60) << "125:00";
        // Negative input is treated as zero, so no minus sign can appear in the text.
        QTest::newRow("negative reads as nothing") << qint64(-5) << "00:00";
    }
    void duration()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, expected);
        QCOMPARE(_duration(seconds), expected);
    }

    void lastSeen_data()
    {
        QTest::addColumn<std::optional<QDateTime>>("seen");
        QTest::addColumn<QString>("expected");
        // lastSeen() builds the same moment again for its call. The two must be changed together,
        // because the offsets in these rows are counted from this one.
        const QDateTime now = local(2026, 12, 15, 18, 0);
        QTest::newRow("no time") << std::optional<QDateTime>() << "не в сети";
        QTest::newRow("59 seconds ago") << std::optional(now.addSecs(-59)) << "был(а) только что";
        // A time in the future, as from a clock that runs ahead, falls into the same group as less
        // than a minute ago and gives no negative count.
        QTest::newRow("a clock ahead of ours") << std::optional(now.addSecs(30)) << "был(а) только что";
        QTest::newRow("60 seconds ago") << std::optional(now.addSecs(-60)) << "был(а) 1 мин назад";
        // Units are rounded down: 3599 / 60 gives 59 minutes, and one second more moves to the
        // hours.
        QTest::newRow("59 minutes 59 seconds") << std::optional(now.addSecs(-3599)) << "был(а) 59 мин назад";
        QTest::newRow("one hour") << std::optional(now.addSecs(-3600)) << "был(а) 1 ч назад";
        QTest::newRow("23 hours 59 minutes") << std::optional(now.addSecs(-86399)) << "был(а) 23 ч назад";
        // From 86400 seconds on, the day and month replace the relative text; one second less
        // still reads as 23 hours.
        QTest::newRow("a day ago gives the date") << std::optional(now.addSecs(-86400)) << "был(а) 14.12";
        QTest::newRow("months ago") << std::optional(local(2026, 3, 7, 9, 0)) << "был(а) 07.03";
    }
    void lastSeen()
    {
        QFETCH(std::optional<QDateTime>, seen);
        QFETCH(QString, expected);
        QCOMPARE(_lastSeen(seen, local(2026, 12, 15, 18, 0)), expected);
    }

    // The argument arrives as a loosely typed QVariant, so the rows cover a null, an empty
    // variant, a missing field and fields of several types. Whatever can't be read as a time must
    // give an empty optional.
    void lastSeenFromQmlValues_data()
    {
        QTest::addColumn<QVariant>("user");
        QTest::addColumn<bool>("hasTime");
        QTest::newRow("null user") << QVariant::fromValue(nullptr) << false;
        QTest::newRow("no user") << QVariant() << false;
        QTest::newRow("user without the field") << QVariant(QVariantMap{{"displayName", "A"}}) << false;
        QTest::newRow("iso text") << QVariant(QVariantMap{{"lastSeenAt", "2026-12-15T10:00:00.000Z"}}) << true;
        // The current time is fine here, since only the presence of a result is compared and not
        // its value.
        QTest::newRow("date") << QVariant(QVariantMap{{"lastSeenAt", QDateTime::currentDateTime()}}) << true;
        QTest::newRow("garbage text") << QVariant(QVariantMap{{"lastSeenAt", "вчера"}}) << false;
        // A number is not taken as a timestamp, even though it could be converted to one.
        QTest::newRow("number") << QVariant(QVariantMap{{"lastSeenAt", 5}}) << false;
    }
    void lastSeenFromQmlValues()
    {
        QFETCH(QVariant, user);
        QFETCH(bool, hasTime);
        QCOMPARE(lastSeenOf(user).has_value(), hasTime);
    }

    void fileSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "0 Б";
        QTest::newRow("512") << qint64(512) << "512 Б";
        QTest::newRow("1023") << qint64(1023) << "1023 Б";
        QTest::newRow("1024") << qint64(1024) << "1.0 КБ";
        QTest::newRow("1536") << qint64(1536) << "1.5 КБ";
        // The unit is picked from the byte count before rounding: 1048575 is below 1048576, so it
        // stays in КБ, and 1023.999 then rounds to 1024.0.
        QTest::newRow("just under a megabyte") << qint64(1048575) << "1024.0 КБ";
        QTest::newRow("1048576") << qint64(1048576) << "1.0 МБ";
        QTest::newRow("3 MB") << qint64(3 * 1048576) << "3.0 МБ";
        // Starting with qint64(5) makes the whole product 64-bit; 5368709120 would overflow an
        // int. There is no larger unit, so the result is 5 * 1024 = 5120 МБ.
        QTest::newRow("gigabytes stay in MB") << qint64(5) * 1024 * 1048576 << "5120.0 МБ";
    }
    void fileSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(_fileSize(bytes), expected);
    }

    // The text after the last point counts, with its case kept. A missing extension is an empty
    // optional, not an empty string.
    void fileExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("simple") << "photo.png" << std::optional<QString>("png");
        QTest::newRow("two points, upper case") << "archive.backup.JPG" << std::optional<QString>("JPG");
        // A point at the very start marks a hidden file's name and not an extension.
        QTest::newRow("only point first") << ".bashrc" << std::optional<QString>();
        QTest::newRow("ends in its point") << "notes." << std::optional<QString>();
        QTest::newRow("no point") << "README" << std::optional<QString>();
        QTest::newRow("empty") << "" << std::optional<QString>();
        QTest::newRow("cyrillic") << "отчёт.пдф" << std::optional<QString>("пдф");
    }
    void fileExtension()
    {
        QFETCH(QString, name);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(_fileExtension(name), expected);
    }

    void mimeType_data()
    {
        QTest::addColumn<std::optional<QString>>("extension");
        QTest::addColumn<QString>("expected");
        const QList<std::pair<const char *, const char *>> table{
            {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"png", "image/png"}, {"webp", "image/webp"},
            {"gif", "image/gif"}, {"mp4", "video/mp4"}, {"mov", "video/quicktime"}, {"webm", "video/webm"},
            {"pdf", "application/pdf"}, {"zip", "application/zip"},
            {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
            {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
            {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
            {"txt", "text/plain"}, {"mp3", "audio/mpeg"}, {"m4a", "audio/mp4"}, {"aac", "audio/aac"},
            {"ogg", "audio/ogg"}, {"wav", "audio/wav"}};
        // Each pair becomes a row named after its extension, so a failure shows which entry is
        // wrong.
        for (const auto &[ext, type] : table)
            QTest::newRow(ext) << std::optional<QString>(QString::fromLatin1(ext)) << QString::fromLatin1(type);
        // Case is ignored here, because _fileExtension() passes the extension on as it was
        // written.
        QTest::newRow("upper case JPG") << std::optional<QString>("JPG") << "image/jpeg";
        QTest::newRow("mixed case Pdf") << std::optional<QString>("Pdf") << "application/pdf";
        QTest::newRow("unknown") << std::optional<QString>("exe") << "application/octet-stream";
        // No extension, an empty one and an unknown one all end in the same general binary type,
        // so callers get a usable type in each case.
        QTest::newRow("none") << std::optional<QString>() << "application/octet-stream";
        QTest::newRow("empty text") << std::optional<QString>("") << "application/octet-stream";
    }
    void mimeType()
    {
        QFETCH(std::optional<QString>, extension);
        QFETCH(QString, expected);
        QCOMPARE(_mimeType(extension), expected);
    }

    // Checks that the output of one helper fits the input of the other. "holiday.2024.JPG" gives
    // "JPG", which is matched regardless of case; ".jpg" gives an empty optional and so the
    // fallback type.
    void extensionFeedsMimeType()
    {
        QCOMPARE(_mimeType(_fileExtension(QStringLiteral("holiday.2024.JPG"))), QStringLiteral("image/jpeg"));
        QCOMPARE(_mimeType(_fileExtension(QStringLiteral(".jpg"))), QStringLiteral("application/octet-stream"));
    }
};

// None of the helpers under test needs a GUI application object, so a core application is enough.
QTEST_GUILESS_MAIN(TestFormatHelpers)
#include "test_format_helpers.moc"
