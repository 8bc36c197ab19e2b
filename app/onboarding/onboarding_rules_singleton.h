/*
 * Offers the sign-in and profile rules to QML as invokable methods on one shared object, so that
 * screens can check input without holding rule logic of their own.
 */
#pragma once

// The sign-in and profile rules for the screens (QML singleton `OnboardingRules`).

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace kestalunid::onboarding {

class OnboardingRulesSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(OnboardingRules)
    QML_SINGLETON
public:
    // The default argument lets the QML engine create the singleton without passing anything.
    explicit OnboardingRulesSingleton(QObject *parent = nullptr);

    Q_INVOKABLE QString trimmedEmail(const QString &typed) const;
    Q_INVOKABLE QString emailError(const QString &typed) const;
    Q_INVOKABLE QString codeInput(const QString &typed) const;
    Q_INVOKABLE QString codeError(const QString &code) const;
    // Takes a QVariant rather than a number so that an undefined or null field reaches the rule,
    // which answers it with its default wait.
    Q_INVOKABLE int retryCountdown(const QVariant &retryAfterSeconds) const;
    Q_INVOKABLE QString resendLabel(int secondsLeft) const;
    Q_INVOKABLE QString usernameError(const QString &username, bool compact) const;
    Q_INVOKABLE QString nameError(const QString &name) const;
    Q_INVOKABLE QString joinedDisplayName(const QString &firstName, const QString &lastName) const;
};

} // namespace kestalunid::onboarding
