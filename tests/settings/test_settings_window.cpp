// The settings in the program's real window (offscreen) against the local server, used as a
// person uses them: the theme, the text size (applied at once to every screen), the accent,
// a notification switch and a choice are changed with the mouse and the keyboard, and all of
// it is still in force after the program starts again on the same profile.

#include "devserver/devserver_harness.h"
#include "support/program_window.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace kestalunid::testing;

namespace {

QQuickItem *inputOf(QQuickItem *field)
{
    if (!field)
        return nullptr;
    const QVariant input = field->property("input");
    return input.isValid() ? qvariant_cast<QQuickItem *>(input) : field;
}

bool signInThroughTheWindow(ProgramWindow &program, DevServerHarness &server, const QString &email)
{
    if (!QTest::qWaitFor([&] { return program.item(QStringLiteral("AuthPage")) != nullptr; }, 30000))
        return false;
    program.type(inputOf(program.item(QStringLiteral("emailField"))), email);
    program.click(program.item(QStringLiteral("submitButton")));
    if (!QTest::qWaitFor([&] { return program.item(QStringLiteral("codeInput")) != nullptr; }, 20000))
        return false;
    program.type(program.item(QStringLiteral("codeInput")), server.codeFor(email));
    program.key(Qt::Key_Return);
    return QTest::qWaitFor([&] { return program.item(QStringLiteral("LiveMessenger")) != nullptr; }, 20000)
        && QTest::qWaitFor([&] { return program.messengerSettled(); }, 30000);
}

// Opens a topic of the settings section; the settings tab must be shown.
QQuickItem *openTopic(ProgramWindow &program, const QString &kind)
{
    QQuickItem *row = program.item(QStringLiteral("settingsRow-") + kind);
    if (!row)
        return nullptr;
    program.click(row);
    QQuickItem *page = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        page = program.item(QStringLiteral("SettingsDetail"));
        return page && page->property("kind").toString() == kind
            && !program.evaluate(QStringLiteral("Kilm.navigator.busy")).toBool();
    }, 10000);
    return shown ? page : nullptr;
}

double pixelSizeOf(QQuickItem *text)
{
    return text ? text->property("font").value<QFont>().pixelSize() : 0;
}

} // namespace

class TestSettingsWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void changedLookAppliesAtOnceAndSurvivesARestart()
    {
        kestalunid::devserver::ServerOptions options;
        options.testHooks = true;
        DevServerHarness server(options);
        QVERIFY(server.start());
        server.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("anna"));
        QTemporaryDir profile;
        {
            ProgramWindow program(server.apiBase(), profile.path());
            QVERIFY(signInThroughTheWindow(program, server, QStringLiteral("anna@example.ru")));
            QTRY_VERIFY(program.item(QStringLiteral("tab_3")));
            program.click(program.item(QStringLiteral("tab_3")));
            QTRY_VERIFY(program.item(QStringLiteral("settingsName")));
            const double nameSizeBefore = pixelSizeOf(program.item(QStringLiteral("settingsName")));

            // the look: the light theme by a click
            QPointer<QQuickItem> page = openTopic(program, QStringLiteral("appearance"));
            QVERIFY(page);
            QVERIFY(program.evaluate(QStringLiteral("Kilm.theme.dark")).toBool());
            program.click(program.item(QStringLiteral("theme-Светлая")));
            QTRY_VERIFY(!program.evaluate(QStringLiteral("Kilm.theme.dark")).toBool());
            QCOMPARE(program.evaluate(QStringLiteral("Program.appState.choice('theme', '')")).toString(), QStringLiteral("Светлая"));

            // the text size by the keyboard: six steps up from 14 to 20
            QQuickItem *slider = program.item(QStringLiteral("fontSizeSlider"));
            QVERIFY(slider);
            QVERIFY(program.tabTo(slider, 60));
            for (int i = 0; i < 6; ++i)
                program.key(Qt::Key_Right);
            QTRY_COMPARE(program.evaluate(QStringLiteral("Program.appState.fontSize")).toDouble(), 20.0);
            QTRY_COMPARE(program.item(QStringLiteral("fontSizeLabel"))->property("text").toString(), QStringLiteral("20 px"));
            QCOMPARE(program.evaluate(QStringLiteral("Kilm.textScale")).toDouble(), 20.0 / 14.0);
            // the screen below follows at once, without a restart
            QQuickItem *name = findAnyItem(program.view->contentItem(), QStringLiteral("settingsName"));
            QTRY_COMPARE(pixelSizeOf(name), std::round(nameSizeBefore * 20.0 / 14.0));

            // the accent by a swatch, pressed with Space
            QQuickItem *green = program.itemByAccessibleName(QStringLiteral("Цвет ff34c759"), page);
            QVERIFY(green);
            QVERIFY(program.tabTo(green, 80));
            program.key(Qt::Key_Space);
            QTRY_COMPARE(program.evaluate(QStringLiteral("Kilm.theme.accent")).value<QColor>(), QColor(0x34, 0xC7, 0x59));
            QVERIFY(green->property("selected").toBool());
            QCOMPARE(program.evaluate(QStringLiteral("Program.appState.number('accent', 0)")).toDouble(), double(0xFF34C759));

            // Escape goes back; the notifications: a switch and a choice in its sheet
            program.key(Qt::Key_Escape);
            QTRY_VERIFY(page.isNull());
            page = openTopic(program, QStringLiteral("notifications"));
            QVERIFY(page);
            QQuickItem *groups = program.item(QStringLiteral("flag-Группы.enabled"));
            QVERIFY(groups);
            QVERIFY(groups->property("on").toBool());
            QVERIFY(program.tabTo(groups, 40));
            program.key(Qt::Key_Space);
            QTRY_VERIFY(!groups->property("on").toBool());
            program.click(program.item(QStringLiteral("choice-row-Личные чаты.sound")));
            QTRY_VERIFY(program.item(QStringLiteral("choice-Тихий")));
            // dismissing keeps what is stored
            program.key(Qt::Key_Escape);
            QTRY_VERIFY(!program.item(QStringLiteral("settingsChoiceSheet")));
            QCOMPARE(program.evaluate(QStringLiteral("Program.appState.choice('Личные чаты.sound', 'нет')")).toString(),
                     QStringLiteral("нет"));
            program.click(program.item(QStringLiteral("choice-row-Личные чаты.sound")));
            QTRY_VERIFY(program.item(QStringLiteral("choice-Тихий")));
            program.click(program.item(QStringLiteral("choice-Тихий")));
            QTRY_VERIFY(!program.item(QStringLiteral("settingsChoiceSheet")));
            QTRY_COMPARE(program.item(QStringLiteral("choice-row-Личные чаты.sound"))->property("subtitle").toString(),
                         QStringLiteral("Тихий"));
        }

        // the program again on the same profile: everything is still in force
        ProgramWindow program(server.apiBase(), profile.path());
        QTRY_VERIFY_WITH_TIMEOUT(program.item(QStringLiteral("LiveMessenger")), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(program.messengerSettled(), 30000);
        QVERIFY(!program.evaluate(QStringLiteral("Kilm.theme.dark")).toBool());
        QCOMPARE(program.evaluate(QStringLiteral("Kilm.textScale")).toDouble(), 20.0 / 14.0);
        QCOMPARE(program.evaluate(QStringLiteral("Kilm.theme.accent")).value<QColor>(), QColor(0x34, 0xC7, 0x59));
        QCOMPARE(program.evaluate(QStringLiteral("Program.appState.flag('Группы.enabled')")).toBool(), false);
        QCOMPARE(program.evaluate(QStringLiteral("Program.appState.choice('Личные чаты.sound', '')")).toString(),
                 QStringLiteral("Тихий"));
        program.click(program.item(QStringLiteral("tab_3")));
        QPointer<QQuickItem> page = openTopic(program, QStringLiteral("appearance"));
        QVERIFY(page);
        QCOMPARE(program.item(QStringLiteral("fontSizeLabel"))->property("text").toString(), QStringLiteral("20 px"));
        QVERIFY(program.item(QStringLiteral("theme-Светлая"))->property("selected").toBool());
    }
};

QTEST_MAIN(TestSettingsWindow)
#include "test_settings_window.moc"
