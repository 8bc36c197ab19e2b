/*
 * Passes calls from QML on to the plain rule functions and holds no state, so accepted input and
 * messages are decided in one place. Only the retry countdown prepares its argument first.
 */
#include "onboarding_rules_singleton.h"

#include "rules/sign_in_rules.h"

#include <QJSValue>

namespace kestalunid::onboarding {

OnboardingRulesSingleton::OnboardingRulesSingleton(QObject *parent)
    : QObject(parent)
{
}

// The `onboarding::` prefix is essential in these forwards: without it the name would resolve to
// the member itself and the call would recurse endlessly.
QString OnboardingRulesSingleton::trimmedEmail(const QString &typed) const { return onboarding::trimmedEmail(typed); }
QString OnboardingRulesSingleton::emailError(const QString &typed) const { return onboarding::emailError(typed); }
QString OnboardingRulesSingleton::codeInput(const QString &typed) const { return onboarding::codeInput(typed); }
QString OnboardingRulesSingleton::codeError(const QString &code) const { return onboarding::codeError(code); }

int OnboardingRulesSingleton::retryCountdown(const QVariant &retryAfterSeconds) const
{
    QVariant value = retryAfterSeconds;
    // A value from QML can arrive wrapped in a QJSValue. Unwrapping it lets the rule see the real
    // type; otherwise a wrapped string would pass its test for strings.
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    return onboarding::retryCountdown(value);
}

QString OnboardingRulesSingleton::resendLabel(int secondsLeft) const { return onboarding::resendLabel(secondsLeft); }

QString OnboardingRulesSingleton::usernameError(const QString &username, bool compact) const
{
    return onboarding::usernameError(username, compact);
}

QString OnboardingRulesSingleton::nameError(const QString &name) const { return onboarding::nameError(name); }

QString OnboardingRulesSingleton::joinedDisplayName(const QString &firstName, const QString &lastName) const
{
    return onboarding::joinedDisplayName(firstName, lastName);
}

} // namespace kestalunid::onboarding
