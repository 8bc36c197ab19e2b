// The sign-in and profile rules: addresses, codes, the resend countdown, user names,
// display names.

#include "onboarding/rules/sign_in_rules.h"

#include <QTest>

using namespace kestalunid::onboarding;

// Checks the rule functions with tables of input: Qt Test runs a slot once for each row of the
// _data slot that shares its name, while the slots without a table check single cases. The
// functions map values to values, so no server, client or window is needed. An error function
// answers with an empty string for accepted input, and otherwise the exact text is compared.
class TestSignInRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addresses_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "anna@example.ru" << true;
        // Blanks and tabs around the address are forgiven, as people paste them along; a blank
        // inside, two rows below, is not.
        QTest::newRow("blanks around") << "  anna@example.ru \t" << true;
        QTest::newRow("no dot after @") << "anna@example" << false;
        QTest::newRow("space inside") << "an na@example.ru" << false;
        QTest::newRow("two @") << "anna@@example.ru" << false;
        QTest::newRow("nothing before @") << "@example.ru" << false;
        QTest::newRow("dot last") << "anna@example." << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("subdomain") << "a.b@mail.example.ru" << true;
    }
    void addresses()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        // Both functions are checked with the same row, so the verdict and the message cannot
        // drift apart.
        QCOMPARE(isValidEmail(typed), accepted);
        QCOMPARE(emailError(typed), accepted ? QString() : QStringLiteral("Введите корректный email."));
    }

    void addressIsSentTrimmed() { QCOMPARE(trimmedEmail(QStringLiteral("  anna@example.ru  ")), QStringLiteral("anna@example.ru")); }

    void codes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("complete");
        QTest::newRow("six digits") << "123456" << "123456" << true;
        QTest::newRow("five digits") << "12345" << "12345" << false;
        // Non-digits are dropped before counting: "12ab34 56" leaves 12, 34 and 56, which make a
        // complete code.
        QTest::newRow("letters pasted") << "12ab34 56" << "123456" << true;
        // Digits after the sixth are cut off, so the seventh does not make the code wrong.
        QTest::newRow("seventh digit") << "1234567" << "123456" << true;
        QTest::newRow("only letters") << "abcdef" << "" << false;
    }
    void codes()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(bool, complete);
        QCOMPARE(codeInput(typed), kept);
        // The rule is given the filtered text, which is what the input field would hold, and not
        // what was typed.
        QCOMPARE(codeError(kept).isEmpty(), complete);
        if (!complete)
            QCOMPARE(codeError(kept), QStringLiteral("Введите 6 цифр из письма."));
    }
    // Six characters long, but with a letter: the rule checks the digits itself and does not rely
    // on codeInput having run.
    void codeRuleRefusesNonDigitsEvenWithSixCharacters() { QVERIFY(!codeError(QStringLiteral("12a456")).isEmpty()); }

    void countdown_data()
    {
        QTest::addColumn<QVariant>("retryAfterSeconds");
        QTest::addColumn<int>("seconds");
        QTest::newRow("absent") << QVariant() << 60;
        // A JSON null counts like an absent field and gives the default of 60.
        QTest::newRow("null") << QVariant::fromValue(nullptr) << 60;
        // Zero is a real answer and must not be mistaken for "absent", or the user would wait 60
        // seconds for nothing.
        QTest::newRow("zero: enabled at once") << QVariant(0) << 0;
        QTest::newRow("42") << QVariant(42) << 42;
        QTest::newRow("fraction") << QVariant(30.0) << 30;
        // Clamped to 0, so the countdown never starts below its end.
        QTest::newRow("negative") << QVariant(-5) << 0;
        // A number sent as text is not converted: the result is the default 60, not 30.
        QTest::newRow("text") << QVariant(QStringLiteral("30")) << 60;
    }
    void countdown()
    {
        QFETCH(QVariant, retryAfterSeconds);
        QFETCH(int, seconds);
        QCOMPARE(retryCountdown(retryAfterSeconds), seconds);
    }
    void resendLabels()
    {
        // Zero selects the label without a number; from 1 upwards the remaining seconds are shown.
        QCOMPARE(resendLabel(0), QStringLiteral("Отправить код повторно"));
        QCOMPARE(resendLabel(42), QStringLiteral("Отправить повторно через 42 с"));
        QCOMPARE(resendLabel(1), QStringLiteral("Отправить повторно через 1 с"));
    }

    void usernames_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("2 characters") << "ab" << false;
        QTest::newRow("3 characters") << "abc" << true;
        // One letter plus 31 more is exactly the upper limit of 32; the next row has 1 + 32 = 33
        // and is refused.
        QTest::newRow("32 characters") << QString(QLatin1Char('a')) + QString(31, QLatin1Char('b')) << true;
        QTest::newRow("33 characters") << QString(QLatin1Char('a')) + QString(32, QLatin1Char('b')) << false;
        QTest::newRow("leading digit") << "1abc" << false;
        // Unlike an address, a user name is not trimmed before it is judged.
        QTest::newRow("leading blank") << " abc" << false;
        QTest::newRow("underscore and digits") << "ivan_smirnov_2" << true;
        QTest::newRow("cyrillic") << "иван" << false;
        QTest::newRow("at sign") << "@ivan" << false;
    }
    void usernames()
    {
        QFETCH(QString, username);
        QFETCH(bool, accepted);
        QCOMPARE(isValidUsername(username), accepted);
        // The flag only chooses between two wordings of the message; acceptance is the same for
        // both.
        QCOMPARE(usernameError(username, true), accepted ? QString() : QStringLiteral("3–32 латинских символа; начните с буквы"));
        QCOMPARE(usernameError(username, false), accepted ? QString() : QStringLiteral("От 3 до 32 латинских букв, цифр и _"));
    }

    void names()
    {
        QCOMPARE(nameError(QStringLiteral("   ")), QStringLiteral("Укажите имя"));
        QCOMPARE(nameError(QStringLiteral(" Иван ")), QString());
        // Each part is trimmed before joining, and a part that is then empty adds no separating
        // blank: " Иван " with three blanks gives "Иван", not "Иван ".
        QCOMPARE(joinedDisplayName(QStringLiteral(" Иван "), QStringLiteral("   ")), QStringLiteral("Иван"));
        QCOMPARE(joinedDisplayName(QStringLiteral("Иван"), QStringLiteral(" Смирнов ")), QStringLiteral("Иван Смирнов"));
        QCOMPARE(joinedDisplayName(QStringLiteral("  "), QStringLiteral("Смирнов")), QStringLiteral("Смирнов"));
    }
};

QTEST_GUILESS_MAIN(TestSignInRules)
#include "test_sign_in_rules.moc"
