/*
 * Checks and normalises what is typed into the sign-in and profile forms. The error functions
 * share one convention: an empty string means accepted, other text is the message to show. All
 * functions depend on their arguments alone, and the patterns are static so that each is compiled
 * once.
 */
#include "sign_in_rules.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace kestalunid::onboarding {

QString trimmedEmail(const QString &typed)
{
    return typed.trimmed();
}

bool isValidEmail(const QString &typed)
{
    static const QRegularExpression shape(QStringLiteral(R"(^[^\s@]+@[^\s@]+\.[^\s@]+$)"));
    return shape.match(trimmedEmail(typed)).hasMatch();
}

QString emailError(const QString &typed)
{
    return isValidEmail(typed) ? QString() : QStringLiteral("Введите корректный email.");
}

QString codeInput(const QString &typed)
{
    QString digits;
    for (const QChar c : typed) {
        // Compared with '0' to '9' rather than by `isDigit`, which also accepts digits of other
        // scripts. "12 34-567" gives "123456".
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
        if (digits.size() == 6)
            break;
    }
    return digits;
}

QString codeError(const QString &code)
{
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    return sixDigits.match(code).hasMatch() ? QString() : QStringLiteral("Введите 6 цифр из письма.");
}

int retryCountdown(const QVariant &retryAfterSeconds)
{
    bool isNumber = false;
    const double seconds = retryAfterSeconds.isValid() && !retryAfterSeconds.isNull()
                               && retryAfterSeconds.typeId() != QMetaType::QString
                               && retryAfterSeconds.typeId() != QMetaType::Bool
                               ? retryAfterSeconds.toDouble(&isNumber)
                               : 0.0;
    if (!isNumber || !std::isfinite(seconds))
        return 60;
    // Capped at one day before the cast, as a double beyond the range of int cannot be converted.
    // 45.9 gives 45, -5 gives 0 and 100000 gives 86400.
    return seconds <= 0 ? 0 : int(std::min(seconds, 24.0 * 3600));
}

QString resendLabel(int secondsLeft)
{
    if (secondsLeft <= 0)
        return QStringLiteral("Отправить код повторно");
    return QStringLiteral("Отправить повторно через %1 с").arg(secondsLeft);
}

bool isValidUsername(const QString &username)
{
    // One letter plus 2 to 31 more characters makes 3 to 32 in all: "ab" is refused, "ab_" passes.
    static const QRegularExpression shape(QStringLiteral("^[a-zA-Z][a-zA-Z0-9_]{2,31}$"));
    return shape.match(username).hasMatch();
}

QString usernameError(const QString &username, bool compact)
{
    if (isValidUsername(username))
        return {};
    return compact ? QStringLiteral("3–32 латинских символа; начните с буквы")
                   : QStringLiteral("От 3 до 32 латинских букв, цифр и _");
}

QString nameError(const QString &name)
{
    return name.trimmed().isEmpty() ? QStringLiteral("Укажите имя") : QString();
}

QString joinedDisplayName(const QString &firstName, const QString &lastName)
{
    // The outer trim removes the joining space when either part is blank, so " Anna " with ""
    // gives "Anna".
    return (firstName.trimmed() + QLatin1Char(' ') + lastName.trimmed()).trimmed();
}

} // namespace kestalunid::onboarding
