// A new user signs up through the real screens against the local server: types an address,
// asks for a code, types the code the server issued, a name and a user name, and lands on
// the home screen. Started again on the same profile folder, the program restores the
// session and shows the home without signing in.

#include "devserver/devserver_harness.h"
#include "support/program_window.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kestalunid::testing;

namespace {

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

            // an address that is not one is refused without a request
            program.type(inputOf(program.item("emailField")), QStringLiteral("marta@example"));
            program.click(program.item("submitButton"));
            QTRY_VERIFY(program.item("authError"));
            QCOMPARE(program.item("authError")->property("text").toString(), QStringLiteral("Введите корректный email."));

            program.type(inputOf(program.item("emailField")), QStringLiteral(".ru"));
            program.click(program.item("submitButton"));
            QTRY_VERIFY_WITH_TIMEOUT(program.item("codeInput"), 20000);
            QCOMPARE(program.item("authSubtitle")->property("text").toString(), QStringLiteral("Код отправлен на ") + email);
            // the server's answer started a 60-second countdown: resend is not yet possible
            QVERIFY(program.item("resendButton")->property("label").toString().startsWith(QStringLiteral("Отправить повторно через ")));
            QVERIFY(!program.item("resendButton")->property("active").toBool());

            const QString code = server.codeFor(email);
            QCOMPARE(code.size(), 6);
            // letters are dropped from the code input
            program.type(program.item("codeInput"), QStringLiteral("a") + code);
            QCOMPARE(program.item("codeInput")->property("text").toString(), code);
            program.key(Qt::Key_Return);

            QTRY_VERIFY_WITH_TIMEOUT(program.item("RegistrationPage"), 20000);
            QTRY_VERIFY(program.item("wideRegistrationForm"));
            QCOMPARE(program.item("emailBox")->childItems().value(0)->property("text").toString(), email);
            // a user name that breaks the rule is refused under the field
            program.type(inputOf(program.item("firstNameField")), QStringLiteral("Marta Lind"));
            program.type(inputOf(program.item("usernameField")), QStringLiteral("1marta"));
            program.click(program.item("createAccountButton"));
            QTRY_COMPARE(program.item("usernameField")->property("error").toString(), QStringLiteral("От 3 до 32 латинских букв, цифр и _"));
            program.type(inputOf(program.item("usernameField")), QString());
            program.key(Qt::Key_Home);
            program.key(Qt::Key_Delete);
            program.click(program.item("createAccountButton"));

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
