// Rules of the frame that need no window: avatar initials and colours, the appearance values
// the root reads (defaults, clamps, damaged values), the Windows host's decisions, the start
// options and the platform service order.

#include "design/avatar_rules.h"
#include "platform_registration.h"
#include "program_options.h"
#include "root/appearance_rules.h"
#include "window_rules.h"

#include <QQmlEngine>
#include <QTest>

using namespace kestalunid;

namespace {

// Turns a table cell into the map the frame functions read. Callers pass
// stored.toUtf8().constData(): the temporary byte array lives until the end of the full
// expression, so the pointer holds for the parse. Keep the call in one statement, because a
// pointer stored in a variable first would dangle.
Json parsed(const char *text)
{
    return Json::parse(text);
}

} // namespace

// Most tests come in pairs: the slot ending in _data fills a table, and the slot of the same name
// runs once for each row. The names in QFETCH must match those in addColumn, and each row streams
// its values in column order with the column's exact type. No member data is shared, so tests can
// be added or moved freely; order matters only within a table.
class TestFrameRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows fix the rule as the first character of each of the first two words, in upper case,
    // with "?" when there is no word. A character here means what a reader sees as one, however
    // many UTF-16 units it takes.
    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two words") << "Анна Петрова" << "АП";
        // The third word is ignored, so the result is the first and second initials and not the
        // first and last. Leading blanks and runs of blanks make no empty words.
        QTest::newRow("three lower-case words, runs of spaces") << "  анна   мария  петрова " << "АМ";
        QTest::newRow("one word") << "oleg" << "O";
        QTest::newRow("tabs and new lines separate words") << "a\tb\nc" << "AB";
        QTest::newRow("spaces only") << "     " << "?";
        QTest::newRow("empty") << "" << "?";
        // The emoji is two UTF-16 units; taking only name[0] would leave half a surrogate pair.
        QTest::newRow("emoji first is kept whole") << QString::fromUtf8("😀 Смайлик") << QString::fromUtf8("😀С");
        // Three emoji held together by zero-width joiners, eight UTF-16 units in all. Cutting by
        // code point would keep only the first person.
        QTest::newRow("joined emoji is one character")
            << QString::fromUtf8("👨‍👩‍👧 семья") << QString::fromUtf8("👨‍👩‍👧С");
        QTest::newRow("flag is one character") << QString::fromUtf8("🇷🇺 Россия") << QString::fromUtf8("🇷🇺Р");
        // Upper-casing changes the letter and leaves the accent as a separate code point. The
        // comparison is by code unit, so a precomposed capital would fail.
        QTest::newRow("combining accent stays with its letter") << QString::fromUtf8("e\u0301lise") << QString::fromUtf8("E\u0301");
        QTest::newRow("outside the basic plane") << QString::fromUtf8("𝓩oe 𝓐da") << QString::fromUtf8("𝓩𝓐");
        // Splitting on the plain space alone would see one word here and give a single letter.
        QTest::newRow("no-break space separates") << QString::fromUtf8("Ян\u00A0Ли") << "ЯЛ";
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(design::avatarInitials(name), expected);
    }

    // The colour is the palette entry at the sum of the name's code points modulo 6. An empty name
    // sums to 0 and takes entry 0; 7 mod 6 = 1 takes entry 1.
    void avatarColor_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRgb>("expected");
        QTest::newRow("empty name") << "" << QRgb(0xFFA78BFA);
        QTest::newRow("code points summing to 7") << QString(QChar(7)) << QRgb(0xFF14B8A6);
        // The same sum as the row above from two characters, so the same colour: only the total
        // counts.
        QTest::newRow("sum 3 + 4") << (QString(QChar(3)) + QChar(4)) << QRgb(0xFF14B8A6);
        QTest::newRow("'A' = 65, 65 mod 6 = 5") << "A" << QRgb(0xFF34D399);
        // U+1F600 = 128512, mod 6 = 4; counted once, not as two UTF-16 units (55357 + 56832 gives 1).
        QTest::newRow("emoji counts its full code point") << QString::fromUtf8("😀") << QRgb(0xFFF59E0B);
        // 0xD800 is 55296, which divides evenly by 6 and gives entry 0. Decoding the lone unit to
        // the replacement character U+FFFD (65533) would give entry 1 instead.
        QTest::newRow("lone surrogate counts its unit") << QString(QChar(0xD800)) << avatarPaletteAt(0xD800 % 6);
    }
    void avatarColor()
    {
        QFETCH(QString, name);
        QFETCH(QRgb, expected);
        QCOMPARE(design::_avatarColor(name).rgba(), expected);
    }

    // Guards against a result that changes from call to call. The literal colours in the table
    // above are what hold the values fixed between runs.
    void avatarColorIsStable()
    {
        QCOMPARE(design::_avatarColor(QStringLiteral("Мария")), design::_avatarColor(QStringLiteral("Мария")));
    }

    // An empty map stands for a user who has stored nothing. Changing a default in the rules means
    // changing it here and in the tables below, whose rows repeat these values for keys they leave
    // out.
    void appearanceDefaults()
    {
        const Json empty = Json::object();
        QCOMPARE(frame::themeMode(empty), frame::ThemeMode::Dark);
        QCOMPARE(frame::accent(empty).rgba(), QRgb(0xFF2AABEE));
        QCOMPARE(frame::fontSize(empty), 14.0);
        // The scale is the font size divided by the default 14, so the default size gives exactly
        // 1.
        QCOMPARE(frame::textScale(empty), 1.0);
        QVERIFY(frame::flag(empty, "animations"));
        QVERIFY(!frame::hasBackgroundEntry(empty));
        QVERIFY(!frame::backgroundImage(empty));
        QCOMPARE(frame::backgroundOpacity(empty), 0.45);
        QCOMPARE(frame::backgroundShade(empty), 0.35);
    }

    // The stored value is the Russian label itself, matched as text. Anything else, an English
    // word or a number included, falls back to dark and must not throw.
    void themeMode_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("light") << R"({"theme":"Светлая"})" << int(frame::ThemeMode::Light);
        QTest::newRow("system") << R"({"theme":"Системная"})" << int(frame::ThemeMode::System);
        QTest::newRow("dark") << R"({"theme":"Тёмная"})" << int(frame::ThemeMode::Dark);
        QTest::newRow("other text") << R"({"theme":"light"})" << int(frame::ThemeMode::Dark);
        QTest::newRow("wrong type") << R"({"theme":1})" << int(frame::ThemeMode::Dark);
    }
    void themeMode()
    {
        QFETCH(QString, stored);
        QFETCH(int, expected);
        // Both sides are compared as int because the column is declared as int.
        QCOMPARE(int(frame::themeMode(parsed(stored.toUtf8().constData()))), expected);
    }

    void accentAndScale_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QRgb>("accent");
        QTest::addColumn<double>("scale");
        // 4287323382 is 0xFF8B5CF6, alpha byte included. It is above the signed 32-bit maximum of
        // 2147483647, so the reader needs an unsigned or wider type.
        QTest::newRow("stored accent") << R"({"accent":4287323382})" << QRgb(0xFF8B5CF6) << 1.0;
        QTest::newRow("accent as text is ignored") << R"({"accent":"red"})" << QRgb(0xFF2AABEE) << 1.0;
        QTest::newRow("fontSize 21 gives 1.5") << R"({"fontSize":21})" << QRgb(0xFF2AABEE) << 1.5;
        // A number written with a fraction is read like a whole one; 18 / 14 is about 1.286.
        QTest::newRow("fontSize 18.0") << R"({"fontSize":18.0})" << QRgb(0xFF2AABEE) << 18.0 / 14.0;
        // Plain division would give a scale of 0 and text of no size, so a zero size yields scale
        // 1.
        QTest::newRow("fontSize 0 keeps text readable") << R"({"fontSize":0})" << QRgb(0xFF2AABEE) << 1.0;
        QTest::newRow("fontSize as text") << R"({"fontSize":"big"})" << QRgb(0xFF2AABEE) << 1.0;
    }
    void accentAndScale()
    {
        QFETCH(QString, stored);
        QFETCH(QRgb, accent);
        QFETCH(double, scale);
        const Json map = parsed(stored.toUtf8().constData());
        QCOMPARE(frame::accent(map).rgba(), accent);
        QCOMPARE(frame::textScale(map), scale);
    }

    // Opacity is held to 0.1 to 1.0 and shade to 0 to 0.8. Rows that store one key expect the
    // other's default, which shows that the two are read independently.
    void backgroundClamps_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<double>("shade");
        QTest::newRow("opacity 0.05 → 0.1") << R"({"appBackgroundOpacity":0.05})" << 0.1 << 0.35;
        QTest::newRow("opacity 1.4 → 1.0") << R"({"appBackgroundOpacity":1.4})" << 1.0 << 0.35;
        QTest::newRow("opacity in range") << R"({"appBackgroundOpacity":0.6})" << 0.6 << 0.35;
        QTest::newRow("shade 0.95 → 0.8") << R"({"appBackgroundShade":0.95})" << 0.45 << 0.8;
        // QCOMPARE on doubles allows a relative error, which shrinks to nothing at zero, so this
        // row needs an exact 0.
        QTest::newRow("negative shade → 0") << R"({"appBackgroundShade":-0.2})" << 0.45 << 0.0;
        QTest::newRow("integer values") << R"({"appBackgroundOpacity":1,"appBackgroundShade":0})" << 1.0 << 0.0;
        QTest::newRow("texts take defaults") << R"({"appBackgroundOpacity":"x","appBackgroundShade":"y"})" << 0.45 << 0.35;
    }
    void backgroundClamps()
    {
        QFETCH(QString, stored);
        QFETCH(double, opacity);
        QFETCH(double, shade);
        const Json map = parsed(stored.toUtf8().constData());
        QCOMPARE(frame::backgroundOpacity(map), opacity);
        QCOMPARE(frame::backgroundShade(map), shade);
    }

    // Two separate questions are asked of one key: whether the entry makes the app transparent,
    // and whether there is a picture to paint. Any value but null answers yes to the first; only
    // text answers yes to the second.
    void backgroundEntry_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("transparent");
        QTest::addColumn<bool>("picture");
        QTest::newRow("absent") << "{}" << false << false;
        QTest::newRow("null") << R"({"appBackgroundImage":null})" << false << false;
        QTest::newRow("text") << R"({"appBackgroundImage":"/pictures/bg.png"})" << true << true;
        QTest::newRow("a number: transparent, but nothing to paint") << R"({"appBackgroundImage":5})" << true << false;
    }
    void backgroundEntry()
    {
        QFETCH(QString, stored);
        QFETCH(bool, transparent);
        QFETCH(bool, picture);
        const Json map = parsed(stored.toUtf8().constData());
        QCOMPARE(frame::hasBackgroundEntry(map), transparent);
        QCOMPARE(frame::backgroundImage(map).has_value(), picture);
    }

    void flags_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("expected");
        QTest::newRow("absent is on") << "{}" << true;
        QTest::newRow("false") << R"({"animations":false})" << false;
        QTest::newRow("true") << R"({"animations":true})" << true;
        // A 0 is not converted to false. It counts as damaged, and the default of true applies.
        QTest::newRow("number is not a truth value") << R"({"animations":0})" << true;
    }
    void flags()
    {
        QFETCH(QString, stored);
        QFETCH(bool, expected);
        QCOMPARE(frame::flag(parsed(stored.toUtf8().constData()), "animations"), expected);
    }

    // An empty input gives an empty answer, which is different from false: the caller is told to
    // change nothing. Only 0 means dark; other numbers mean light.
    void titleBar_data()
    {
        QTest::addColumn<std::optional<unsigned long>>("appsUseLightTheme");
        QTest::addColumn<std::optional<bool>>("dark");
        QTest::newRow("unreadable: leave as drawn") << std::optional<unsigned long>() << std::optional<bool>();
        QTest::newRow("0: dark") << std::optional<unsigned long>(0) << std::optional<bool>(true);
        QTest::newRow("1: light") << std::optional<unsigned long>(1) << std::optional<bool>(false);
        QTest::newRow("other value: light") << std::optional<unsigned long>(7) << std::optional<bool>(false);
    }
    void titleBar()
    {
        QFETCH(std::optional<unsigned long>, appsUseLightTheme);
        QFETCH(std::optional<bool>, dark);
        QCOMPARE(host::immersiveDarkTitleBar(appsUseLightTheme), dark);
    }

    // Position and size are both multiplied by dpi / 96. At 144 dpi the factor is 1.5, so 10
    // becomes 15 and 1280 becomes 1920.
    void scaledWindow_data()
    {
        QTest::addColumn<unsigned>("dpi");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("96 dpi") << 96u << QRect(10, 10, 1280, 720);
        QTest::newRow("144 dpi") << 144u << QRect(15, 15, 1920, 1080);
        // 10 * 120 / 96 is 12.5 and becomes 12; rounding half up would give 13.
        QTest::newRow("120 dpi truncates") << 120u << QRect(12, 12, 1600, 900);
        // 10 * 130 / 96 is about 13.54 and 1280 * 130 / 96 about 1733.33; both drop the fraction,
        // while 720 gives 975 exactly.
        QTest::newRow("130 dpi truncates") << 130u << QRect(13, 13, 1733, 975);
    }
    void scaledWindow()
    {
        QFETCH(unsigned, dpi);
        QFETCH(QRect, expected);
        QCOMPARE(host::scaledWindowRect(QRect(10, 10, 1280, 720), dpi), expected);
    }

    void utf16ToUtf8_data()
    {
        QTest::addColumn<std::u16string>("input");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("ascii") << std::u16string(u"--profile") << QByteArray("--profile");
        QTest::newRow("cyrillic") << std::u16string(u"Привет") << QString::fromUtf16(u"Привет").toUtf8();
        QTest::newRow("surrogate pair") << std::u16string(u"\U0001F600") << QByteArray("\xF0\x9F\x98\x80");
        QTest::newRow("unpaired high surrogate") << std::u16string(1, char16_t(0xD83D)) << QByteArray();
        QTest::newRow("unpaired low surrogate") << std::u16string(1, char16_t(0xDE00)) << QByteArray();
    }
    void utf16ToUtf8()
    {
        QFETCH(std::u16string, input);
        QFETCH(QByteArray, expected);
        QCOMPARE(QByteArray::fromStdString(host::utf16ToUtf8(input)), expected);
    }

    // Each 'a' is one UTF-16 unit and one UTF-8 byte, so the byte count of the result equals the
    // number of units read: 40000 go in, 32767 are used.
    void utf16ToUtf8ReadsAtMost32767Units()
    {
        const std::u16string longText(40000, u'a');
        QCOMPARE(host::utf16ToUtf8(longText).size(), std::size_t(32767));
    }

    // The program name is dropped and the rest is split by the Windows quoting rules. The C++
    // literals double each backslash, so read them unescaped when checking a row.
    void commandLine_data()
    {
        QTest::addColumn<std::u16string>("line");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("program only") << std::u16string(u"kestalunid.exe") << QStringList();
        QTest::newRow("quoted program with spaces")
            << std::u16string(u"\"C:\\Program Files\\K\\kestalunid.exe\" --profile a") << QStringList{"--profile", "a"};
        QTest::newRow("quoted argument") << std::u16string(u"k.exe \"a b\" c") << QStringList{"a b", "c"};
        // The text is a\\"b c". Two backslashes before a quote become one, and the quote then
        // opens a quoted part that keeps the blank.
        QTest::newRow("backslashes before a quote")
            << std::u16string(u"k.exe a\\\\\"b c\"") << QStringList{"a\\b c"};
        // An odd backslash before a quote makes the quote literal, so no quoted part opens.
        QTest::newRow("escaped quote") << std::u16string(u"k.exe a\\\"b") << QStringList{"a\"b"};
        // Backslashes with no quote after them are kept as they are, so a folder path may end in
        // one.
        QTest::newRow("backslashes alone stay") << std::u16string(u"k.exe C:\\dir\\") << QStringList{"C:\\dir\\"};
        QTest::newRow("doubled quote inside quotes") << std::u16string(u"k.exe \"a\"\"b\"") << QStringList{"a\"b"};
        // A pair of quotes with nothing inside still counts as an argument. Dropping it would
        // shift those that follow.
        QTest::newRow("empty quoted argument") << std::u16string(u"k.exe \"\" x") << QStringList{"", "x"};
        QTest::newRow("tabs and runs of blanks") << std::u16string(u"k.exe \t a    b ") << QStringList{"a", "b"};
        QTest::newRow("non-ascii reaches the app as utf-8")
            << std::u16string(u"k.exe --profile C:\\Пользователи\\Анна")
            << QStringList{"--profile", QString::fromUtf16(u"C:\\Пользователи\\Анна")};
    }
    void commandLine()
    {
        QFETCH(std::u16string, line);
        QFETCH(QStringList, arguments);
        QCOMPARE(host::commandLineArguments(line), arguments);
    }

    // The first list entry is the program name. A parse that succeeds fills options, starting from
    // the given defaults; a refused value leaves options empty and does not fall back to the
    // default.
    void traceOption()
    {
        ProgramOptions defaults;
        defaults.apiBaseUrl = QStringLiteral("https://127.0.0.1:8443/api/v1");
        defaults.profileDir = QDir::tempPath();
        const auto traced = parseProgramOptions({QStringLiteral("k"), QStringLiteral("--trace-ui")}, defaults);
        QVERIFY(traced.options);
        QVERIFY(traced.options->traceUi);
        const auto plain = parseProgramOptions({QStringLiteral("k")}, defaults);
        QVERIFY(plain.options && !plain.options->traceUi);
        const auto bad = parseProgramOptions({QStringLiteral("k"), QStringLiteral("--api-base"), QStringLiteral("http://x")}, defaults);
        QVERIFY(!bad.options);
    }

    // The full order is fixed, but a build may register only some of the services, so the second
    // half checks relative order.
    void platformServicesRegisterInOrder()
    {
        const QStringList expectedOrder{"audioPlayback", "fileDrop", "fileDialogs", "push", "protectedStorage",
                                        "webrtc", "audioRecording", "share", "urlLauncher"};
        QCOMPARE(platformServiceOrder(), expectedOrder);
        QQmlEngine engine;
        const QStringList registered = registerPlatformServices(engine);
        QVERIFY(!registered.isEmpty());
        // whatever this build provides keeps the fixed order
        qsizetype last = -1;
        // Each name must sit later in the full list than the one before: audioPlayback, push,
        // share gives 0, 3, 7. Starting from -1 lets index 0 pass. An unknown name gives -1 and a
        // repeated one gives the same index, so both fail.
        for (const QString &name : registered) {
            const qsizetype at = expectedOrder.indexOf(name);
            QVERIFY(at > last);
            last = at;
        }
    }

    // The scheme decides, and the list is one of accepted schemes. Text without a scheme is
    // refused; it is not completed to a web address.
    void urlLauncherSchemes_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://example.org/a" << true;
        QTest::newRow("mailto") << "mailto:a@example.org" << true;
        QTest::newRow("file") << "file:///tmp/a.pdf" << true;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("custom scheme") << "ms-settings:privacy" << false;
        QTest::newRow("no scheme") << "example.org" << false;
    }
    void urlLauncherSchemes()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        QCOMPARE(UrlLauncher::acceptsScheme(url), accepted);
    }

private:
    // Lets a row name a palette entry by index where the point is the arithmetic, not the colour.
    // The index must not be negative, since the cast would turn it into a huge one.
    static QRgb avatarPaletteAt(int index) { return design::avatarPalette.at(static_cast<std::size_t>(index)); }
};

QTEST_MAIN(TestFrameRules)
#include "test_frame_rules.moc"
