/*
 * Drives a QR sign-in from the request for a code to the approved claim. `start` requests a
 * session, `started` stores it and starts the timer, and each tick runs `claim` until `claimEnded`
 * sees success or a failure of the current code. Every request carries the generation it was made
 * under, which lets late answers be told apart from current ones. At most one claim is in flight,
 * whichever code it belongs to.
 */
#include "qr_login_flow.h"

#include "frame/root/pending_call.h"

namespace kestalunid::onboarding {

QrLoginFlow::QrLoginFlow(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(2000);
    connect(&m_timer, &QTimer::timeout, this, &QrLoginFlow::claim);
}

QrLoginFlow::~QrLoginFlow() = default;

void QrLoginFlow::setOperations(QObject *operations)
{
    if (operations == m_operations)
        return;
    // True also when the earlier object has been destroyed, since the QPointer is null then.
    // Swapping one live object for another keeps the current code.
    const bool first = !m_operations;
    m_operations = operations;
    Q_EMIT operationsChanged();
    if (first && operations)
        start();
}

void QrLoginFlow::setPollInterval(int ms)
{
    if (ms == m_timer.interval() || ms <= 0)
        return;
    m_timer.setInterval(ms);
    Q_EMIT pollIntervalChanged();
}

void QrLoginFlow::start()
{
    if (!m_operations)
        return;
    m_timer.stop();
    m_id.clear();
    m_secret.clear();
    m_qrValue.clear();
    m_error.clear();
    // Raised before the request goes out, so answers to earlier requests no longer match.
    // `m_claimInFlight` is left alone: a claim of the old code may still be waiting, and the new
    // code's ticks are skipped until it ends.
    const quint64 generation = ++m_generation;
    Q_EMIT changed();
    frame::callPendingOperation(
        m_operations, "startQrLogin", {QVariant::fromValue<QObject *>(this)}, this,
        [this, generation](const QVariant &answer) { started(generation, answer); },
        [this, generation](const QString &message) { startFailed(generation, message); });
}

void QrLoginFlow::started(quint64 generation, const QVariant &answer)
{
    if (generation != m_generation)
        return;
    const QVariantMap session = answer.toMap();
    const QVariant id = session.value(QStringLiteral("id"));
    const QVariant secret = session.value(QStringLiteral("secret"));
    const QVariant qrValue = session.value(QStringLiteral("qrValue"));
    // The exact type is compared because `toString` would also turn a number such as 5 into text.
    const auto isText = [](const QVariant &v) { return v.metaType() == QMetaType::fromType<QString>(); };
    if (!isText(id) || !isText(secret) || !isText(qrValue) || qrValue.toString().isEmpty()) {
        startFailed(generation, QStringLiteral("Сервер не выдал QR-код. Попробуйте ещё раз."));
        return;
    }
    m_id = id.toString();
    m_secret = secret.toString();
    m_qrValue = qrValue.toString();
    m_timer.start();
    Q_EMIT changed();
}

void QrLoginFlow::startFailed(quint64 generation, const QString &message)
{
    if (generation != m_generation)
        return;
    m_error = message;
    Q_EMIT changed();
}

void QrLoginFlow::claim()
{
    if (!m_operations || m_id.isEmpty() || m_claimInFlight)
        return;
    // Set before the call, so that an answer delivered during the call is not overwritten
    // afterwards.
    m_claimInFlight = true;
    Q_EMIT changed();
    const quint64 generation = m_generation;
    frame::callPendingOperation(
        m_operations, "claimQrLogin", {QVariant::fromValue<QObject *>(this), m_id, m_secret}, this,
        [this, generation](const QVariant &signedIn) { claimEnded(generation, signedIn, nullptr); },
        [this, generation](const QString &message) { claimEnded(generation, {}, &message); });
}

// Success counts whatever the generation, because that claim has already signed the client in. A
// failure does not: if claim 1 fails after `start` moved to generation 2, the timer and error of
// code 2 stay untouched.
void QrLoginFlow::claimEnded(quint64 generation, const QVariant &signedIn, const QString *failure)
{
    m_claimInFlight = false;
    if (signedIn.metaType() == QMetaType::fromType<bool>() && signedIn.toBool()) {
        m_timer.stop();
        Q_EMIT changed();
        // `this->` is needed because the parameter `signedIn` hides the signal of the same name.
        Q_EMIT this->signedIn();
        return;
    }
    // a failure of a code that has been replaced is not this code's
    if (failure && generation == m_generation) {
        m_timer.stop();
        m_error = *failure;
    }
    Q_EMIT changed();
}

} // namespace kestalunid::onboarding
