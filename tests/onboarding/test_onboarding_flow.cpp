// A new user signs up through the real screens against the local server: types an address,
// asks for a code, types the code the server issued, a name and a user name, and lands on
// the home screen. Started again on the same profile folder, the program restores the
// session and shows the home without signing in.

#include "devserver/devserver_harness.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

using namespace kestalunid::testing;

namespace {

QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name && root->isVisible())
        return root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children)
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

} // namespace

// Every screen the root has shown, in order.
class ScreenRecorder : public QObject {
    Q_OBJECT
public:
    QObject *root = nullptr;
    QStringList screens;
public Q_SLOTS:
    void record()
    {
        const QString screen = root->property("tracedScreen").toString();
        if (!screen.isEmpty() && (screens.isEmpty() || screens.last() != screen))
            screens << screen;
    }
};

namespace {

// The program's window on a profile folder, as the host builds it.
struct ProgramWindow {
    QQmlEngine engine;
    std::unique_ptr<QQuickView> view;
    QObject *root = nullptr;
    ScreenRecorder recorder;

    ProgramWindow(const QString &apiBase, const QString &profileDir)
    {
        engine.addImportPath(QStringLiteral(KESTALUNID_DATA_DIR));
        engine.setProperty("kestalunidStart", QVariantMap{
            {QStringLiteral("apiBaseUrl"), apiBase},
            {QStringLiteral("profileDir"), profileDir},
        });
        view = std::make_unique<QQuickView>(&engine, nullptr);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(1280, 720);
        QQmlComponent component(&engine);
        const QUrl entry = QUrl::fromLocalFile(QDir(QStringLiteral(KESTALUNID_DATA_DIR)).filePath(QStringLiteral("test-main.qml")));
        component.setData("import Kestalunid\nMain {}\n", entry);
        root = component.create();
        if (!root) {
            qWarning() << component.errors();
            return;
        }
        recorder.root = root;
        QObject::connect(root, SIGNAL(tracedScreenChanged()), &recorder, SLOT(record()));
        recorder.record();
        view->setContent(entry, &component, root);
        view->show();
        view->requestActivate();
    }
    ~ProgramWindow()
    {
        view.reset();
    }

    QQuickItem *item(const QString &name) const { return findItem(view->contentItem(), name); }
    const QStringList &screens() const { return recorder.screens; }
    QVariant evaluate(const QString &expression)
    {
        QQmlExpression e(engine.contextForObject(root), root, expression);
        return e.evaluate();
    }
    // The messenger start has ended (the program is not torn down while it writes keys).
    bool messengerSettled() { return !evaluate(QStringLiteral("Program.appState.loading")).toBool(); }
};

void click(QQuickView &view, QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
}

// Clicks into an input and types the text.
void type(QQuickView &view, QQuickItem *input, const QString &text)
{
    click(view, input);
    QTRY_VERIFY(input->hasActiveFocus());
    for (const QChar c : text)
        QTest::keyClick(&view, c.toLatin1());
}

QQuickItem *inputOf(QQuickItem *field)
{
    return field ? qvariant_cast<QQuickItem *>(field->property("input")) : nullptr;
}

} // namespace

class TestOnboardingFlow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signUpThenStartAgainRestoresTheSession()
    {
        DevServerHarness server;
        QVERIFY(server.start());
        QTemporaryDir profile;
        const QString email = QStringLiteral("marta@example.ru");
        {
            ProgramWindow program(server.apiBase(), profile.path());
            QVERIFY(program.root);
            QTRY_VERIFY_WITH_TIMEOUT(program.item("AuthPage"), 30000);
            QQuickView &view = *program.view;

            // an address that is not one is refused without a request
            type(view, inputOf(program.item("emailField")), QStringLiteral("marta@example"));
            click(view, program.item("submitButton"));
            QTRY_VERIFY(program.item("authError"));
            QCOMPARE(program.item("authError")->property("text").toString(), QStringLiteral("Введите корректный email."));

            type(view, inputOf(program.item("emailField")), QStringLiteral(".ru"));
            click(view, program.item("submitButton"));
            QTRY_VERIFY_WITH_TIMEOUT(program.item("codeInput"), 20000);
            QCOMPARE(program.item("authSubtitle")->property("text").toString(), QStringLiteral("Код отправлен на ") + email);
            // the server's answer started a 60-second countdown: resend is not yet possible
            QVERIFY(program.item("resendButton")->property("label").toString().startsWith(QStringLiteral("Отправить повторно через ")));
            QVERIFY(!program.item("resendButton")->property("active").toBool());

            const QString code = server.codeFor(email);
            QCOMPARE(code.size(), 6);
            // letters are dropped from the code input
            type(view, program.item("codeInput"), QStringLiteral("a") + code);
            QCOMPARE(program.item("codeInput")->property("text").toString(), code);
            QTest::keyClick(&view, Qt::Key_Return);

            QTRY_VERIFY_WITH_TIMEOUT(program.item("RegistrationPage"), 20000);
            QTRY_VERIFY(program.item("wideRegistrationForm"));
            QCOMPARE(program.item("emailBox")->childItems().value(0)->property("text").toString(), email);
            // a user name that breaks the rule is refused under the field
            type(view, inputOf(program.item("firstNameField")), QStringLiteral("Marta Lind"));
            type(view, inputOf(program.item("usernameField")), QStringLiteral("1marta"));
            click(view, program.item("createAccountButton"));
            QTRY_COMPARE(program.item("usernameField")->property("error").toString(), QStringLiteral("От 3 до 32 латинских букв, цифр и _"));
            type(view, inputOf(program.item("usernameField")), QString());
            QTest::keyClick(&view, Qt::Key_Home);
            QTest::keyClick(&view, Qt::Key_Delete);
            click(view, program.item("createAccountButton"));

            QTRY_VERIFY_WITH_TIMEOUT(program.item("HomeShell"), 20000);
            QCOMPARE(program.screens(), (QStringList{"SplashPage", "AuthPage", "RegistrationPage", "HomeShell"}));
            QTRY_VERIFY_WITH_TIMEOUT(program.messengerSettled(), 30000);
        }

        // the server holds the profile that was typed
        const SignedIn other = server.signIn(QStringLiteral("observer@example.ru"), QStringLiteral("observer"));
        const Reply found = server.call("GET", QStringLiteral("/users/search?q=marta"), nullptr, other.accessToken);
        bool listed = false;
        for (const auto &user : found.body)
            listed = listed || (user.value("username", std::string()) == "marta" && user.value("displayName", std::string()) == "Marta Lind");
        QVERIFY2(listed, found.raw.constData());

        {
            ProgramWindow again(server.apiBase(), profile.path());
            QVERIFY(again.root);
            QTRY_VERIFY_WITH_TIMEOUT(again.item("HomeShell"), 30000);
            QCOMPARE(again.screens(), (QStringList{"SplashPage", "HomeShell"}));
            QCOMPARE(again.evaluate(QStringLiteral("Program.session.profile.username")).toString(), QStringLiteral("marta"));
            QTRY_VERIFY_WITH_TIMEOUT(again.messengerSettled(), 30000);
        }
    }
};

QTEST_MAIN(TestOnboardingFlow)
#include "test_onboarding_flow.moc"
