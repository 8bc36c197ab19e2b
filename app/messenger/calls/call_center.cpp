/*
 * Mirrors the incoming and active call of the application state as two maps for QML. Each change
 * of the state leads to read(), which builds both maps anew and signals only the one that differs.
 */
#include "call_center.h"

#include "core/app_state.h"
#include "frame/root/operations.h"

namespace kestalunid::messenger {

CallCenter::CallCenter(QObject *parent) : QObject(parent) {}

QObject *CallCenter::appStateObject() const
{
    return m_state;
}

void CallCenter::setAppState(QObject *state)
{
    // An object of another type casts to null and so clears the state, like passing null.
    auto *typed = qobject_cast<AppState *>(state);
    if (typed == m_state)
        return;
    // Without this the previous state would go on triggering read().
    disconnect(m_connection);
    m_state = typed;
    if (typed)
        m_connection = connect(typed, &AppState::changed, this, &CallCenter::read);
    Q_EMIT appStateChanged();
    // Fills the maps at once instead of waiting for the state's next change; with no state both
    // become empty.
    read();
}

void CallCenter::read()
{
    const QString me = m_state ? m_state->currentUserId() : QString();
    const auto mapOf = [&](const std::optional<CallModel> &call) {
        return call ? frame::callForScript(*call, me) : QVariantMap();
    };
    const QVariantMap incoming = m_state ? mapOf(m_state->incomingCall()) : QVariantMap();
    const QVariantMap active = m_state ? mapOf(m_state->activeCall()) : QVariantMap();
    if (incoming != m_incoming) {
        m_incoming = incoming;
        Q_EMIT incomingCallChanged();
    }
    if (active != m_active) {
        m_active = active;
        Q_EMIT activeCallChanged();
    }
}

} // namespace kestalunid::messenger
