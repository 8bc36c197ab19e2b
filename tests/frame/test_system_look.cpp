// The desktop's look on Linux: the colour scheme and the animation switch as the XDG desktop
// portal reports them, at start and while the program runs. A stand-in portal on the test's
// own D-Bus session bus answers and announces changes.

#include "design/system_look.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

using namespace kestalunid::design;

// The portal's settings object: answers Read with a nested variant, as the real one does.
class FakePortalSettings : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Holds plain values, as Read adds the wrapping. Changing the map sends no signal; that takes
    // a call to announce.
    QVariantMap values; // "group/key" -> value
public Q_SLOTS:
    QDBusVariant Read(const QString &group, const QString &key)
    {
        // The inner QDBusVariant wraps the value and the outer one is the reply type, so uint 2
        // travels as a variant inside a variant.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(values.value(group + QLatin1Char('/') + key))));
    }
};

// One test calls darkFromColorScheme directly and needs no bus; the other lets a real SystemLook
// talk to the portal object over the session bus, first through Read and then through signals.
class TestSystemLook : public QObject {
    Q_OBJECT
    FakePortalSettings portal;

    // Leaves portal.values as it was, so a listener has to use the value carried by the signal: a
    // new Read would still return the old one.
    static void announce(const QString &group, const QString &key, const QVariant &value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        // The value is wrapped once here, against twice in the answer of Read.
        signal << group << key << QVariant::fromValue(QDBusVariant(value));
        QVERIFY(QDBusConnection::sessionBus().send(signal));
    }

private Q_SLOTS:
    void colourSchemeValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("dark"); // -1: no preference
        QTest::newRow("dark") << QVariant(uint(1)) << 1;
        QTest::newRow("light") << QVariant(uint(2)) << 0;
        QTest::newRow("no preference") << QVariant(uint(0)) << -1;
        // Numbers other than 1 and 2 count as no preference instead of being taken for dark or
        // light.
        QTest::newRow("unknown number") << QVariant(uint(7)) << -1;
        // The extra layer is what Read's nested answer leaves, and it has to be unwrapped.
        QTest::newRow("wrapped") << QVariant::fromValue(QDBusVariant(QVariant(uint(1)))) << 1;
        QTest::newRow("text") << QVariant(QStringLiteral("dark")) << -1;
    }
    void colourSchemeValues()
    {
        QFETCH(QVariant, value);
        QFETCH(int, dark);
        const auto read = SystemLook::darkFromColorScheme(value);
        // Folds the optional into one number so that a single column covers all cases: "light"
        // reads as false and gives 0, while an empty result gives -1.
        QCOMPARE(read.has_value() ? int(*read) : -1, dark);
    }

    void followsThePortal()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QSKIP("no D-Bus session bus (scripts/test runs the tests inside one)");
        portal.values.insert(QStringLiteral("org.freedesktop.appearance/color-scheme"), uint(2));
        portal.values.insert(QStringLiteral("org.gnome.desktop.interface/enable-animations"), true);
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal, QDBusConnection::ExportAllSlots));
        // The name is claimed after the object is in place, so whoever sees the name appear can
        // already call Read.
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

        SystemLook look;
        // The constructor may return before the portal has answered, so both values are polled.
        QTRY_VERIFY(look.prefersDark().has_value() && look.animations().has_value());
        QCOMPARE(*look.prefersDark(), false);
        QCOMPARE(*look.animations(), true);

        // Created after the first values have arrived, so that only the announced changes are
        // counted.
        QSignalSpy changed(&look, &SystemLook::changed);
        announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), uint(1));
        QTRY_VERIFY(look.prefersDark() == std::optional<bool>(true));
        announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), false);
        QTRY_VERIFY(look.animations() == std::optional<bool>(false));
        // other settings change nothing
        announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("font-name"), QStringLiteral("Geist 11"));
        // Signals from one sender arrive in order. Once this one has taken effect the font-name
        // signal has been handled too, and the count below can show that it changed nothing.
        announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), uint(0));
        QTRY_VERIFY(!look.prefersDark().has_value());
        // Dark, animations off and back to no preference make 3.
        QCOMPARE(changed.size(), 3);

        bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    }
};

QTEST_GUILESS_MAIN(TestSystemLook)
#include "test_system_look.moc"
