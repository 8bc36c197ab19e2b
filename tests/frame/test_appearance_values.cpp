// The appearance values the interface binds to, following a real client state: one changed
// value announces itself and nothing else; a change of the client state that leaves the map
// alone announces nothing; the system's colour scheme reaches only the "Системная" theme.

#include "root/appearance_values.h"
#include "core/app_state.h"
#include "support/memory_stores.h"
#include "support/test_runtime.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>
#include <map>
#include <memory>

using namespace kestalunid;
using namespace kestalunid::testing;

namespace {

// A spy on every signal of the object, by name.
class AllSignals {
public:
    // Spies record only what is emitted after they are built, so the tests create this after
    // start() has loaded the stored map; the initial load is then not counted.
    explicit AllSignals(QObject *object)
    {
        const QMetaObject *meta = object->metaObject();
        // Starting at methodOffset() leaves out methods inherited from QObject, such as destroyed
        // and objectNameChanged, and visits just those the object's own class declares.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            // Slots and invokable methods share the same method table as signals, and a spy can be
            // attached only to a signal.
            if (method.methodType() == QMetaMethod::Signal)
                m_spies.emplace(QString::fromLatin1(method.name()), std::make_unique<QSignalSpy>(object, method));
        }
    }
    // The signals heard since the last call, each with its count.
    QMap<QString, int> take()
    {
        // The result holds counts rather than names alone, so comparing it with once() also fails
        // when a value announces itself twice.
        QMap<QString, int> heard;
        for (auto &[name, spy] : m_spies) {
            // Silent signals are left out of the result, so complete silence compares equal to an
            // empty map.
            if (!spy->isEmpty())
                heard.insert(name, int(spy->count()));
            // Clearing makes the next take() start from zero; several tests rely on this to check
            // a second step separately from the first.
            spy->clear();
        }
        return heard;
    }
    // The number of signals being listened to, not the number of emissions heard.
    int count() const { return int(m_spies.size()); }

private:
    // A QSignalSpy can be neither copied nor moved, so the map owns the spies through pointers.
    std::map<QString, std::unique_ptr<QSignalSpy>> m_spies;
};

// Builds the expected result for AllSignals::take(): each name with a count of 1. An empty list
// gives an empty map, which means that nothing may be announced.
QMap<QString, int> once(const QStringList &names)
{
    QMap<QString, int> result;
    for (const QString &name : names)
        result.insert(name, 1);
    return result;
}

} // namespace

class TestAppearanceValues : public QObject {
    Q_OBJECT

    std::shared_ptr<MemoryPreferences> prefs;
    // Kept as a member so that it outlives the values object that start() returns and that follows
    // it for the rest of the test.
    std::unique_ptr<AppState> state;

    // A client state started from this stored map, with values following it.
    std::unique_ptr<frame::AppearanceValues> start(const QString &stored)
    {
        // New preferences and a new state on each call keep a data row from seeing what an earlier
        // row stored.
        prefs = std::make_shared<MemoryPreferences>();
        if (!stored.isEmpty())
            prefs->texts.insert(QStringLiteral("appearance"), stored);
        // The stored text has to be in the preferences before this state is initialized, because
        // initialize() is where the test expects it to be picked up.
        state = std::make_unique<AppState>(AppConfig{QStringLiteral("https://127.0.0.1:9/api/v1")},
                                           PlatformServices{std::make_shared<MemorySecureStore>(), prefs});
        await(state->initialize());
        auto values = std::make_unique<frame::AppearanceValues>();
        // Following begins after initialize() has finished, so the values start out from the
        // loaded map.
        values->follow(*state);
        return values;
    }

private Q_SLOTS:
    void readsTheStoredMap()
    {
        // The two raw strings join into one JSON object. It mixes ordinary values with
        // out-of-range ones and omits some keys, so that reading, clamping and defaults are all
        // checked below.
        const auto values = start(QStringLiteral(
            R"({"theme":"Светлая","accent":4287323382,"fontSize":18,"animations":false,"chatFilter":"groups",)"
            R"("appBackgroundImage":"/pictures/bg.png","appBackgroundOpacity":0.05,"wallpaperShade":0.9,"shape":"Угловатые"})"));
        QCOMPARE(values->themeMode(), QStringLiteral("light"));
        QVERIFY(!values->dark());
        // The colour is stored as a decimal ARGB number: 4287323382 is 0xFF8B5CF6, with the alpha
        // in the top byte.
        QCOMPARE(values->accent().rgba(), QRgb(0xFF8B5CF6));
        QCOMPARE(values->fontSize(), 18.0);
        // The scale is the font size relative to 14, so 18 gives about 1.29.
        QCOMPARE(values->textScale(), 18.0 / 14.0);
        QVERIFY(!values->animations());
        // The key is absent from the stored map, so this checks the default.
        QVERIFY(values->inAppNotifications());
        QCOMPARE(values->chatFilter(), QStringLiteral("groups"));
        QVERIFY(values->transparentScreens());
        QCOMPARE(values->backgroundImage(), QStringLiteral("/pictures/bg.png"));
        // The stored 0.05 lies below the lowest opacity and is raised to 0.1.
        QCOMPARE(values->backgroundOpacity(), 0.1);
        // No wallpaper colour is stored; this is the default that goes with the light theme.
        QCOMPARE(values->wallpaper().rgba(), QRgb(0xFFF5F5F7));
        // The stored 0.9 is above the upper limit and comes back as 0.7.
        QCOMPARE(values->wallpaperShade(), 0.7);
        QCOMPARE(values->shape(), QStringLiteral("Угловатые"));
        QCOMPARE(values->incoming().rgba(), QRgb(0xFF141418));
    }

    // Each row changes one key of a stored map and names the values that must announce
    // themselves; every other signal must stay silent.
    void oneChangeAnnouncesOnlyItsValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QStringList>("expected");
        // mapChanged is expected in each row that really alters the map, even when no single value
        // changes with it.
        const QString map = QStringLiteral("mapChanged");
        QTest::newRow("accent") << "accent" << QVariant(4287323382.0) << QStringList{map, "accentChanged"};
        QTest::newRow("font size") << "fontSize" << QVariant(18.0) << QStringList{map, "fontSizeChanged"};
        QTest::newRow("animations off") << "animations" << QVariant(false) << QStringList{map, "animationsChanged"};
        QTest::newRow("chat filter") << "chatFilter" << QVariant(QStringLiteral("unread"))
                                     << QStringList{map, "chatFilterChanged"};
        QTest::newRow("in-app notifications off") << "inAppNotifications" << QVariant(false)
                                                  << QStringList{map, "inAppNotificationsChanged"};
        // The chat background's defaults belong to the brightness.
        QTest::newRow("light theme") << "theme" << QVariant(QStringLiteral("Светлая"))
                                     << QStringList{map, "themeModeChanged", "darkChanged", "wallpaperChanged",
                                                    "wallpaperShadeChanged"};
        // The base map has no theme and starts out dark, as does the system scheme. The mode
        // changes, but the brightness and the defaults that depend on it do not.
        QTest::newRow("system theme on a dark desktop: same brightness")
            << "theme" << QVariant(QStringLiteral("Системная")) << QStringList{map, "themeModeChanged"};
        // One key feeds two values: setting a picture also makes the screens transparent.
        QTest::newRow("background picture") << "appBackgroundImage" << QVariant(QStringLiteral("/p.png"))
                                            << QStringList{map, "transparentScreensChanged", "backgroundImageChanged"};
        QTest::newRow("background opacity in range") << "appBackgroundOpacity" << QVariant(0.6)
                                                     << QStringList{map, "backgroundOpacityChanged"};
        // 0.01 is clamped to 0.1, which is already the value in the base map. The map differs, but
        // the opacity that is read from it does not.
        QTest::newRow("background opacity clamped to what is drawn") << "appBackgroundOpacity" << QVariant(0.01)
                                                                     << QStringList{map};
        QTest::newRow("a key nothing draws") << "linkPreviews" << QVariant(false) << QStringList{map};
        QTest::newRow("the value already stored") << "fontSize" << QVariant(16.0) << QStringList{};
        // The stored number came from JSON and this one is a qint64; the comparison must go by
        // numeric value and not by the type inside the QVariant.
        QTest::newRow("the same accent as a whole number") << "accent" << QVariant(qint64(4280391411))
                                                           << QStringList{};
    }
    void oneChangeAnnouncesOnlyItsValues()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QStringList, expected);
        // The rows depend on these starting values: font size 16 and accent 4280391411 are the
        // "already stored" cases, and opacity 0.1 sits exactly on the lower limit.
        const auto values = start(QStringLiteral(
            R"({"fontSize":16,"accent":4280391411,"appBackgroundOpacity":0.1,"chatFilter":"all"})"));
        AllSignals heard(values.get());
        // Guards against an empty check: if the spies found few or no signals, the rows that
        // expect silence would pass without proving anything.
        QVERIFY(heard.count() >= 20);
        state->setAppearance(key, value);
        // No event loop runs between the set and this comparison, so the signals must be emitted
        // within setAppearance() itself.
        QCOMPARE(heard.take(), once(expected));
    }

    void unrelatedStateChangesAnnounceNothing()
    {
        const auto values = start(QStringLiteral(R"({"theme":"Светлая","accent":4287323382})"));
        AllSignals heard(values.get());
        // notify() reports a state change without touching the appearance map; calling it twice
        // shows that repeats stay silent too.
        state->notify();
        state->notify();
        QCOMPARE(heard.take(), (QMap<QString, int>{}));
        // and the values are still those of the map
        QCOMPARE(values->accent().rgba(), QRgb(0xFF8B5CF6));
        QVERIFY(!values->dark());
    }

    void removalReachesTheValuesWithTheNextSet()
    {
        const auto values = start(QStringLiteral(R"({"wallpaperImage":"/w.png","wallpaperOpacity":0.5})"));
        AllSignals heard(values.get());
        state->removeAppearanceKey(QStringLiteral("wallpaperImage"));
        state->removeAppearanceKey(QStringLiteral("wallpaperOpacity"));
        QCOMPARE(heard.take(), (QMap<QString, int>{}));
        // Here "wallpaperChanged" is a key in the map that happens to share its name with a
        // signal. Setting it delivers the two earlier removals, and the signal of that name is not
        // expected.
        state->setAppearance(QStringLiteral("wallpaperChanged"), QStringLiteral("2024-05-01T10:00:00"));
        // Three keys differ from the map last announced, yet mapChanged comes once.
        QCOMPARE(heard.take(), once({"mapChanged", "wallpaperImageChanged", "wallpaperOpacityChanged"}));
        QCOMPARE(values->wallpaperImage(), QString());
        // With its key gone, the opacity goes from 0.5 back to the default of 1.0.
        QCOMPARE(values->wallpaperOpacity(), 1.0);
    }

    void systemSchemeReachesOnlyTheSystemTheme_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("darkAfter");
        QTest::newRow("system theme") << R"({"theme":"Системная"})"
                                      << QStringList{"systemDarkChanged", "darkChanged", "wallpaperChanged",
                                                     "wallpaperShadeChanged"}
                                      << false;
        // A stored wallpaper colour replaces the default that depends on brightness, so
        // wallpaperChanged drops out. The shade is still a default and changes with the
        // brightness.
        QTest::newRow("system theme, own wallpaper colour") << R"({"theme":"Системная","wallpaper":4279834919})"
                                                            << QStringList{"systemDarkChanged", "darkChanged",
                                                                           "wallpaperShadeChanged"}
                                                            << false;
        QTest::newRow("dark theme") << R"({"theme":"Тёмная"})" << QStringList{"systemDarkChanged"} << true;
        QTest::newRow("light theme") << R"({"theme":"Светлая"})" << QStringList{"systemDarkChanged"} << false;
    }
    void systemSchemeReachesOnlyTheSystemTheme()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, expected);
        QFETCH(bool, darkAfter);
        const auto values = start(stored);
        AllSignals heard(values.get());
        // The system scheme starts out dark, so this first call is a real change.
        // systemDarkChanged is expected under each theme, while the other signals depend on the
        // theme.
        values->setSystemDark(false);
        QCOMPARE(heard.take(), once(expected));
        QCOMPARE(values->dark(), darkAfter);
        // Setting the same scheme again must be silent.
        values->setSystemDark(false);
        QCOMPARE(heard.take(), (QMap<QString, int>{}));
    }

    // A map handed in by a test or a gallery scene (a JavaScript object) reads the same way.
    void takesAPlainMap()
    {
        // This object never follows a client state; setMap() alone supplies its values.
        frame::AppearanceValues values;
        AllSignals heard(&values);
        values.setMap(QVariantMap{{QStringLiteral("fontSize"), 21}, {QStringLiteral("accent"), 4287323382.0}});
        QCOMPARE(heard.take(), once({"mapChanged", "fontSizeChanged", "accentChanged"}));
        // 21 / 14 = 1.5.
        QCOMPARE(values.textScale(), 1.5);
        QCOMPARE(values.accent().rgba(), QRgb(0xFF8B5CF6));
        QCOMPARE(values.map().toMap().value(QStringLiteral("fontSize")).toInt(), 21);
        // A separately built map with equal contents must count as no change, so the comparison is
        // by value.
        values.setMap(QVariantMap{{QStringLiteral("fontSize"), 21}, {QStringLiteral("accent"), 4287323382.0}});
        QCOMPARE(heard.take(), (QMap<QString, int>{}));
    }
};

// Runs with a QCoreApplication and needs no display. The moc include after it is required because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestAppearanceValues)
#include "test_appearance_values.moc"
