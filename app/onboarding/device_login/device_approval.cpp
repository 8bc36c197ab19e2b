/*
 * Drives the approval of another device's login as a small state machine. authorize() inspects the
 * code, confirm() takes the user's answer and approves, and every failure passes through fail(),
 * which returns to Idle. The step is changed before the matching signal fires, so a handler can
 * call the next method directly. The id and secret are kept between the two calls because both
 * operations need them.
 */
#include "device_approval.h"

#include "frame/root/pending_call.h"

#include <QVariantMap>

namespace kestalunid::onboarding {

namespace {

QString textOf(const QVariantMap &answer, const QString &key)
{
    const QVariant value = answer.value(key);
    // A missing or null entry becomes empty text, so the confirmation still appears, with nothing
    // after that label.
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

} // namespace

DeviceApproval::DeviceApproval(QObject *parent)
    : QObject(parent)
{
}

void DeviceApproval::setOperations(QObject *operations)
{
    if (operations == m_operations)
        return;
    m_operations = operations;
    Q_EMIT operationsChanged();
}

QString DeviceApproval::confirmationText(const QString &deviceName, const QString &platform)
{
    return QStringLiteral("Устройство: ") + deviceName + QStringLiteral("\nПлатформа: ") + platform
        + QStringLiteral("\n\nПодтверждайте только свой экран. QR-код нельзя отправлять другим людям.");
}

void DeviceApproval::setStep(Step step)
{
    if (step == m_step)
        return;
    m_step = step;
    Q_EMIT stepChanged();
}

void DeviceApproval::fail(const QString &message)
{
    setStep(Idle);
    Q_EMIT failed(message);
}

void DeviceApproval::authorize(const QString &id, const QString &secret)
{
    // A finished approval does not block the next code, but one being inspected, confirmed or
    // approved does.
    if (m_step != Idle && m_step != Approved)
        return;
    m_id = id;
    m_secret = secret;
    // Set before the call, so that a callback arriving during it is not overwritten by this
    // earlier step.
    setStep(Inspecting);
    const bool called = frame::callPendingOperation(
        m_operations, "inspectQrLogin", {QVariant::fromValue<QObject *>(this), id, secret}, this,
        [this](const QVariant &answer) {
            const QVariantMap device = answer.toMap();
            setStep(Confirming);
            Q_EMIT confirmationNeeded(confirmationText(textOf(device, QStringLiteral("deviceName")),
                                                       textOf(device, QStringLiteral("platform"))));
        },
        [this](const QString &message) { fail(message); });
    if (!called)
        fail(QStringLiteral("Не удалось проверить QR-код. Попробуйте ещё раз."));
}

void DeviceApproval::confirm(bool approved)
{
    // A second answer is dropped: after the first one the step is already Approving or Idle.
    if (m_step != Confirming)
        return;
    if (!approved) {
        setStep(Idle);
        Q_EMIT declined();
        return;
    }
    setStep(Approving);
    const bool called = frame::callPendingOperation(
        m_operations, "approveQrLogin", {QVariant::fromValue<QObject *>(this), m_id, m_secret}, this,
        [this](const QVariant &) {
            setStep(Approved);
            // The parameter `approved` hides the signal of the same name, hence the explicit this.
            Q_EMIT this->approved();
        },
        [this](const QString &message) { fail(message); });
    if (!called)
        fail(QStringLiteral("Не удалось разрешить вход. Попробуйте ещё раз."));
}

} // namespace kestalunid::onboarding
