// The appearance map: defaults, typed readers, persistence across a restart.

#include "core/app_state.h"
#include "platform/stores/settings_preferences.h"
#include "support/memory_stores.h"
#include "support/test_runtime.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kestalunid;
using namespace kestalunid::testing;

// Runs AppState over a preferences store and checks what its typed readers return for appearance
// data that is missing, malformed, valid or awkwardly typed. Cases about fixed stored text put it
// into a MemoryPreferences under the "appearance" key before the state starts. Restart cases
// instead change values through one AppState backed by a settings file, destroy it, and read them
// back through a second AppState on the same file. The last case skips initialize() to show that a
// change then stays in memory.
class TestAppearance : public QObject {
    Q_OBJECT

    static std::unique_ptr<AppState> started(std::shared_ptr<PreferencesStore> prefs)
    {
        // Each state gets a fresh secure store, so whatever a second state still knows can only
        // have come through the preferences handed in.
        auto state = std::make_unique<AppState>(AppConfig{QStringLiteral("https://127.0.0.1:1/api/v1")},
                                                PlatformServices{std::make_shared<MemorySecureStore>(), std::move(prefs)});
        // Waiting for initialize() matters: the readers are called right after this returns and
        // must already see the stored values.
        await(state->initialize());
        return state;
    }

private Q_SLOTS:
    void defaults_data()
    {
        QTest::addColumn<QString>("stored"); // empty: nothing stored
        QTest::newRow("nothing") << QString();
        QTest::newRow("list") << "[]";
        QTest::newRow("not json") << "abc";
        // Values of the wrong type read as the defaults instead of stopping the program.
        QTest::newRow("wrong types") << R"({"accent":"blue","fontSize":"big","animations":1,"theme":7})";
    }
    void defaults()
    {
        QFETCH(QString, stored);
        auto prefs = std::make_shared<MemoryPreferences>();
        // The "nothing" row leaves the key out altogether; inserting its empty string would test a
        // stored empty text instead.
        if (!stored.isEmpty())
            prefs->texts.insert(QStringLiteral("appearance"), stored);
        auto state = started(prefs);
        QCOMPARE(state->themeMode(), AppState::ThemeMode::Dark);
        // The top byte is alpha, so the default is opaque and equals the three-part QColor on the
        // next line.
        QCOMPARE(state->accentArgb(), 0xFF2AABEEu);
        QCOMPARE(state->accent(), QColor(0x2A, 0xAB, 0xEE));
        QCOMPARE(state->fontSize(), 14.0);
        QVERIFY(state->flag(QStringLiteral("animations")));
        // No row stores this name, so the result shows that an absent flag reads as true.
        QVERIFY(state->flag(QStringLiteral("Личные чаты.preview")));
        // The fallback belongs to the caller: choice() returns its second argument when the key is
        // absent.
        QCOMPARE(state->choice(QStringLiteral("chatFilter"), QStringLiteral("all")), QStringLiteral("all"));
    }

    void storedValues_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << "Светлая" << int(AppState::ThemeMode::Light);
        QTest::newRow("system") << "Системная" << int(AppState::ThemeMode::System);
        QTest::newRow("dark") << "Тёмная" << int(AppState::ThemeMode::Dark);
        // A theme name that matches none of the known ones reads as Dark, the same as no theme at
        // all.
        QTest::newRow("unknown") << "Розовая" << int(AppState::ThemeMode::Dark);
    }
    void storedValues()
    {
        QFETCH(QString, theme);
        QFETCH(int, mode);
        auto prefs = std::make_shared<MemoryPreferences>();
        // Besides the theme, each value differs from its default or fallback, so a reader that
        // ignored the store would fail. The accent 4294901760 is 0xFFFF0000, opaque red.
        prefs->texts.insert(QStringLiteral("appearance"),
                            QStringLiteral(R"({"theme":"%1","accent":4294901760,"chatFilter":"groups","animations":false,"fontSize":16})").arg(theme));
        auto state = started(prefs);
        QCOMPARE(int(state->themeMode()), mode);
        QCOMPARE(state->accent(), QColor(255, 0, 0));
        QCOMPARE(state->choice(QStringLiteral("chatFilter"), QStringLiteral("all")), QStringLiteral("groups"));
        QVERIFY(!state->flag(QStringLiteral("animations")));
        QCOMPARE(state->fontSize(), 16.0);
    }

    void setNotifiesThenPersistsAcrossRestart()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("preferences.ini"));
        {
            auto state = started(std::make_shared<SettingsPreferences>(file));
            // Attached after the start, so signals sent by initialize() are not counted.
            QSignalSpy changed(state.get(), &AppState::changed);
            await(state->set(QStringLiteral("fontSize"), 18.0));
            QCOMPARE(changed.count(), 1);
            // Unlike set() above, these calls are not awaited. The state is destroyed at the end
            // of the block, and the values must be in the file by then.
            state->setAppearance(QStringLiteral("favoriteChats"), QStringList{QStringLiteral("c1"), QStringLiteral("c2")});
            state->setAppearance(QStringLiteral("wallpaperImage"), QStringLiteral("/tmp/w.png"));
            state->removeAppearanceKey(QStringLiteral("wallpaperImage"));
            state->setAppearance(QStringLiteral("wallpaperChanged"), QStringLiteral("2024-05-01T10:00:00"));
        }
        auto state = started(std::make_shared<SettingsPreferences>(file));
        QCOMPARE(state->fontSize(), 18.0);
        QCOMPARE(state->appearanceValue(QStringLiteral("favoriteChats")).toStringList(),
                 (QStringList{QStringLiteral("c1"), QStringLiteral("c2")}));
        QVERIFY(!state->appearanceValue(QStringLiteral("wallpaperImage")).isValid());
        // The fallback is empty, so a match can only come from the file.
        QCOMPARE(state->choice(QStringLiteral("wallpaperChanged"), {}), QStringLiteral("2024-05-01T10:00:00"));
    }

    // QML hands a colour above 2^31 over as a double; a stored text may carry it as a real.
    void coloursFromEitherNumberType_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<quint32>("expected");
        QTest::newRow("double above 2^31") << QVariant(4294901760.0) << 0xFFFF0000u;
        QTest::newRow("integer") << QVariant(qint64(4278190335LL)) << 0xFF0000FFu;
        QTest::newRow("largest") << QVariant(4294967295.0) << 0xFFFFFFFFu;
        // The same 32 bits read as a signed number: -16777216 + 4294967296 = 4278190080, which is
        // 0xFF000000.
        QTest::newRow("signed 32-bit form") << QVariant(-16777216.0) << 0xFF000000u;
        // A number that is not whole is refused rather than rounded, and the default accent shows.
        QTest::newRow("fraction") << QVariant(4294901760.5) << 0xFF2AABEEu;
        // This is 2^33; cutting it to 32 bits would give 0, yet the default accent is expected.
        QTest::newRow("beyond 32 bits") << QVariant(8589934592.0) << 0xFF2AABEEu;
        QTest::newRow("text") << QVariant(QStringLiteral("4294901760")) << 0xFF2AABEEu;
    }
    void coloursFromEitherNumberType()
    {
        QFETCH(QVariant, value);
        QFETCH(quint32, expected);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("preferences.ini"));
        {
            auto state = started(std::make_shared<SettingsPreferences>(file));
            state->setAppearance(QStringLiteral("accent"), value);
            // Checked on the live value first and then after a reload, because the number may come
            // back from the stored text in another type.
            QCOMPARE(state->accentArgb(), expected);
        }
        auto state = started(std::make_shared<SettingsPreferences>(file));
        QCOMPARE(state->accentArgb(), expected);
    }

    void setBeforeStartChangesOnlyMemory()
    {
        auto prefs = std::make_shared<MemoryPreferences>();
        AppState state(AppConfig{QStringLiteral("https://127.0.0.1:1/api/v1")},
                       PlatformServices{std::make_shared<MemorySecureStore>(), prefs});
        await(state.set(QStringLiteral("accent"), Json(4278190335LL)));
        QCOMPARE(state.accent(), QColor(0, 0, 255));
        // The new accent is readable at once, but nothing may be written before the stored map has
        // been loaded.
        QVERIFY(prefs->texts.isEmpty());
    }
};

// No GUI application is needed, since QColor is a plain value type.
QTEST_GUILESS_MAIN(TestAppearance)
#include "test_appearance.moc"
