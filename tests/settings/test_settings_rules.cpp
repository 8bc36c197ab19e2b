// The settings' rules: fingerprints as shown, which sessions changed their key, how each
// look choice edits the appearance map, and the storage figures' texts.

#include "settings/rules/settings_rules.h"
#include "settings/storage/storage_usage.h"

#include <QTest>

using namespace kestalunid;
using namespace kestalunid::settings;

namespace {

// Unwraps the parse result without a check, so it is meant for literals known to be valid JSON.
Json parsed(const char *text)
{
    return parseJson(QByteArray(text)).value();
}

} // namespace

// The slots call the rules directly on JSON held in memory, with no server or window. Qt Test runs
// a slot once for each row its `_data` twin adds, so a new case for those is a new row; the other
// slots build their maps inline.
class TestSettingsRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows fix the format: at most the first 16 hex digits, in capitals, in groups of four. Of
    // the 20 digits in the first row the last four are dropped.
    void fingerprintsAreShownInGroupsOfFour_data()
    {
        QTest::addColumn<QString>("fingerprint");
        QTest::addColumn<QString>("shown");
        QTest::newRow("20 hex") << "0123456789abcdef0123" << "0123 4567 89AB CDEF";
        QTest::newRow("40 hex") << "a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d6e7f8a9b0" << "A1B2 C3D4 E5F6 A7B8";
        QTest::newRow("short") << "abc" << "ABC";
        // An unfinished last group is kept as it is, and no space follows it.
        QTest::newRow("odd tail") << "abcdef" << "ABCD EF";
        QTest::newRow("empty") << "" << "";
    }
    void fingerprintsAreShownInGroupsOfFour()
    {
        QFETCH(QString, fingerprint);
        QFETCH(QString, shown);
        QCOMPARE(shortFingerprint(fingerprint), shown);
    }

    // The map passed as second argument is the only memory between listings: each call reads it
    // and updates it, so the four calls depend on their order.
    void aChangedKeyStaysMarkedWhileListed()
    {
        Json remembered = Json::object();
        // first listing: nothing is marked, the keys are remembered
        Json first = markChangedKeys(parsed(R"([{"id":"s1","keyFingerprint":"aaaa"},{"id":"s2"},{"id":"s3","keyFingerprint":"cccc"}])"),
                                     remembered);
        // An entry without a key, as s2 here, still comes back and gets its own keyChanged value.
        QCOMPARE(first.size(), size_t(3));
        for (const Json &entry : first)
            QCOMPARE(entry["keyChanged"].get<bool>(), false);
        // s1 changed its key, s2 published its first, s3 kept its key
        Json second = markChangedKeys(parsed(R"([{"id":"s1","keyFingerprint":"bbbb"},{"id":"s2","keyFingerprint":"dddd"},{"id":"s3","keyFingerprint":"cccc"}])"),
                                      remembered);
        QCOMPARE(second[0]["keyChanged"].get<bool>(), true);
        // Going from no key to dddd is not a change, because there was no earlier key to differ
        // from.
        QCOMPARE(second[1]["keyChanged"].get<bool>(), false);
        QCOMPARE(second[2]["keyChanged"].get<bool>(), false);
        QCOMPARE(QString::fromStdString(second[0]["keyFingerprint"].get<std::string>()), QStringLiteral("bbbb"));
        // listed again with the new key: still marked; s3 gone from the list is forgotten
        Json third = markChangedKeys(parsed(R"([{"id":"s1","keyFingerprint":"bbbb"},{"id":"s2","keyFingerprint":"dddd"}])"), remembered);
        // The key is bbbb in both the second and the third listing, so comparing with the last key
        // alone would clear the mark. The remembered map has to carry the mark as well.
        QCOMPARE(third[0]["keyChanged"].get<bool>(), true);
        QCOMPARE(third[1]["keyChanged"].get<bool>(), false);
        // Dropping absent sessions is what lets the fourth listing pass: were cccc still
        // remembered for s3, eeee would be marked as a change.
        QVERIFY(!remembered.contains("s3"));
        // a new session with the id of a forgotten one starts unmarked
        Json fourth = markChangedKeys(parsed(R"([{"id":"s3","keyFingerprint":"eeee"}])"), remembered);
        QCOMPARE(fourth[0]["keyChanged"].get<bool>(), false);
    }

    // The edit column is an index into the array built in editsOfTheLook(), so the numbers here
    // and the order there must change together.
    void editsOfTheLook_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("edit");
        QTest::addColumn<QString>("after");
        const QString withPicture = R"({"wallpaperImage":"file:\/\/\/w.png","wallpaperOpacity":0.5,"accent":1})";
        // 0: wallpaper swatch, 1: accent swatch, 2: remove wallpaper, 3: remove background, 4: defaults
        QTest::newRow("wallpaper colour replaces the picture") << withPicture << 0 << R"({"accent":1,"wallpaper":4279311655})";
        // Colours are stored as decimal ARGB: 0xFF34C759 is 4281648985. Only the accent key
        // differs from the map before.
        QTest::newRow("accent keeps the picture")
            << withPicture << 1 << R"({"accent":4281648985,"wallpaperImage":"file:\/\/\/w.png","wallpaperOpacity":0.5})";
        // The picture and its opacity go together, and the text passed to the edit is stored under
        // wallpaperChanged.
        QTest::newRow("removing the wallpaper")
            << withPicture << 2 << R"({"accent":1,"wallpaperChanged":"NOW"})";
        // The opacity and the shade belong to the picture and go with it; the theme is untouched.
        QTest::newRow("removing the app background")
            << R"({"appBackgroundImage":"file:\/\/\/b.png","appBackgroundOpacity":0.3,"appBackgroundShade":0.1,"theme":"Светлая"})"
            << 3 << R"({"appBackgroundChanged":"NOW","theme":"Светлая"})";
        // Most look keys are deleted rather than overwritten, so that readers fall back to their
        // own defaults. The exception is animations, which is written as true.
        QTest::newRow("defaults keep the background and the switches")
            << R"({"theme":"Светлая","fontSize":18,"shape":"Угловатые","wallpaper":5,"wallpaperImage":"x","wallpaperOpacity":0.4,"accent":7,"incoming":8,"outgoing":9,"animations":false,"appBackgroundImage":"file:\/\/\/b.png","appBackgroundOpacity":0.3,"Группы.enabled":false,"chatSound":false})"
            << 4 << R"({"animations":true,"appBackgroundImage":"file:\/\/\/b.png","appBackgroundOpacity":0.3,"Группы.enabled":false,"chatSound":false})";
    }
    void editsOfTheLook()
    {
        QFETCH(QString, before);
        QFETCH(int, edit);
        QFETCH(QString, after);
        // The removal edits take this text as an argument instead of reading a clock, which lets
        // the rows state the exact result.
        const QString now = QStringLiteral("NOW");
        // All five edits are built for each row and one is applied, so the row's number must lie
        // between 0 and 4.
        const AppearanceEdit edits[] = {swatchEdit(QStringLiteral("wallpaper"), 0xFF111D27),
                                        swatchEdit(QStringLiteral("accent"), 0xFF34C759), removeWallpaperEdit(now),
                                        removeAppBackgroundEdit(now), restoreDefaultsEdit()};
        Json map = parseJson(before.toUtf8()).value();
        applyEdit(map, edits[edit]);
        // compared as sorted maps: the stored order of the keys does not matter
        const auto sorted = [](const QByteArray &text) { return QString::fromStdString(nlohmann::json::parse(text.toStdString()).dump()); };
        QCOMPARE(sorted(dumpJson(map)), sorted(after.toUtf8()));
    }

    void swatchesAndThemeWithNothingStored()
    {
        const Json empty = Json::object();
        // the accent in use is the default, yet no button is marked
        QVERIFY(!swatchSelected(empty, QStringLiteral("accent"), 0xFF2AABEE));
        QCOMPARE(themeChoice(empty), QStringLiteral("Тёмная"));
        // 4280986606 is 0xFF2AABEE and 4294309367 is 0xFFF5F5F7; incoming deliberately holds text
        // where a number belongs.
        const Json stored = parsed(R"({"accent":4280986606,"wallpaper":4294309367.0,"theme":"Системная","incoming":"x"})");
        // The same colour that was unmarked above is marked once it is stored: the mark follows
        // the stored value, not the colour in use.
        QVERIFY(swatchSelected(stored, QStringLiteral("accent"), 0xFF2AABEE));
        QVERIFY(!swatchSelected(stored, QStringLiteral("accent"), 0xFF007AFF));
        QVERIFY(swatchSelected(stored, QStringLiteral("wallpaper"), 0xFFF5F5F7)); // a number written as real
        // A value of the wrong type counts as no choice.
        QVERIFY(!swatchSelected(stored, QStringLiteral("incoming"), 0xFF141418));
        QCOMPARE(themeChoice(stored), QStringLiteral("Системная"));
        QCOMPARE(swatchName(0xFF2AABEE), QStringLiteral("Цвет ff2aabee"));
        // The name is lower-case hex without padding, so leading zeros vanish: 0x0000ABEE becomes
        // abee.
        QCOMPARE(swatchName(0x0000ABEE), QStringLiteral("Цвет abee"));
    }

    void numbersAreClamped()
    {
        const Json map = parsed(R"({"appBackgroundOpacity":0.01,"appBackgroundShade":0.95,"wallpaperOpacity":"x","fontSize":16})");
        // The arguments after the key are the fallback, the lowest and the highest value: 0.01 is
        // raised to 0.1, and below 0.95 is lowered to 0.8.
        QCOMPARE(clampedNumber(map, QStringLiteral("appBackgroundOpacity"), 0.45, 0.1, 1.0), 0.1);
        QCOMPARE(clampedNumber(map, QStringLiteral("appBackgroundShade"), 0.35, 0.0, 0.8), 0.8);
        // Text instead of a number gives the fallback 1.0, not the lower limit 0.15.
        QCOMPARE(clampedNumber(map, QStringLiteral("wallpaperOpacity"), 1.0, 0.15, 1.0), 1.0);
        QCOMPARE(clampedNumber(map, QStringLiteral("fontSize"), 14, 12, 20), 16.0);
        QCOMPARE(clampedNumber(map, QStringLiteral("missing"), 0.35, 0.0, 0.8), 0.35);
    }

    // Units step by 1024 and the decimal sign is a comma: 12800 / 1024 is 12,5. The last row is a
    // hair under 3.4 × 1048576 and so also checks the rounding to one decimal.
    void storageFiguresInRussian_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0 Б";
        QTest::newRow("bytes") << qint64(1023) << "1023 Б";
        QTest::newRow("kib") << qint64(12800) << "12,5 КБ";
        QTest::newRow("mib") << qint64(3565158) << "3,4 МБ";
    }
    void storageFiguresInRussian()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(StorageUsage::sizeText(bytes), text);
    }

    // The form follows the last digits: 21 goes with 1, but 11 and 112 take the third form
    // although they end in 1 and 2.
    void countsTakeTheirPlural_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << "1 файл";
        QTest::newRow("3") << 3 << "3 файла";
        QTest::newRow("5") << 5 << "5 файлов";
        QTest::newRow("11") << 11 << "11 файлов";
        QTest::newRow("21") << 21 << "21 файл";
        QTest::newRow("112") << 112 << "112 файлов";
        QTest::newRow("0") << 0 << "0 файлов";
    }
    void countsTakeTheirPlural()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(StorageUsage::countText(count, QStringLiteral("файл"), QStringLiteral("файла"), QStringLiteral("файлов")), text);
    }
};

QTEST_GUILESS_MAIN(TestSettingsRules)
#include "test_settings_rules.moc"
