#pragma once

// The checks of the e-mail sign-in and the profile forms, as plain functions: what is
// accepted, which message a refusal shows, and how the resend countdown starts.

#include <QString>
#include <QVariant>

namespace kestalunid::onboarding {

// The address as sent: without blanks around it.
QString trimmedEmail(const QString &typed);
// Something without blanks or "@", an "@", something, a dot, something (after trimming).
bool isValidEmail(const QString &typed);
// "" when the address is acceptable, else the message under the input.
QString emailError(const QString &typed);

// What the code input keeps of typed or pasted text: the digits, at most six.
QString codeInput(const QString &typed);
QString codeError(const QString &code);

// Seconds until a new code may be asked for, from the request's "retryAfterSeconds"
// (absent or not a number: 60; never below 0).
int retryCountdown(const QVariant &retryAfterSeconds);
QString resendLabel(int secondsLeft);

// A Latin letter, then 2 to 31 Latin letters, digits or "_"; blanks around it are refused.
bool isValidUsername(const QString &username);
// `compact`: the short message of the narrow registration form.
QString usernameError(const QString &username, bool compact);
QString nameError(const QString &name);
// First and last name joined by one space; an empty last name leaves the first name alone.
QString joinedDisplayName(const QString &firstName, const QString &lastName);

} // namespace kestalunid::onboarding
