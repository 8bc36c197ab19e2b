/*
 * Adapts the client's AppState to the narrow interface the call engine uses. Calls are forwarded
 * to the state through a guarded pointer, so once the state is destroyed lookups give empty
 * results, while sending a signal throws. General changes are relayed from construction on, but
 * call signals only between subscribe and unsubscribe.
 */
#include "call_channel.h"

#include "base/api/api_failure.h"
#include "core/app_state.h"

namespace kestalunid {

AppStateCallChannel::AppStateCallChannel(AppState *state, QObject *parent) : CallChannel(parent), m_state(state)
{
    connect(state, &AppState::changed, this, &CallChannel::changed);
}

QString AppStateCallChannel::currentUserId() const
{
    return m_state ? m_state->currentUserId() : QString();
}

std::optional<CallModel> AppStateCallChannel::findCall(const QString &callId) const
{
    if (!m_state)
        return std::nullopt;
    for (const CallModel &call : m_state->calls())
        if (call.id == callId)
            return call;
    return std::nullopt;
}

void AppStateCallChannel::sendSignal(const QString &callId, const QString &targetUserId, const Json &signal)
{
    if (!m_state)
        throw ApiFailure(QStringLiteral("Соединение для звонка потеряно."));
    m_state->sendCallSignal(callId, targetUserId, signal);
}

void AppStateCallChannel::subscribe()
{
    // Connected only while a call screen listens: without a listener the state queues signals.
    if (m_state && !m_signals)
        m_signals = connect(m_state, &AppState::callSignals, this, &CallChannel::signalArrived);
}

// The handle is emptied because subscribe takes an empty one as not connected; this lets a later
// subscribe connect again.
void AppStateCallChannel::unsubscribe()
{
    disconnect(m_signals);
    m_signals = {};
}

QList<Json> AppStateCallChannel::takePendingSignals(const QString &callId)
{
    return m_state ? m_state->takePendingCallSignals(callId) : QList<Json>();
}

QCoro::Task<QList<Json>> AppStateCallChannel::loadIceServers()
{
    if (!m_state)
        co_return QList<Json>();
    co_return co_await m_state->loadIceServers();
}

// The id is taken by value since the coroutine may outlive the caller's string.
QCoro::Task<void> AppStateCallChannel::endCall(QString callId)
{
    if (m_state)
        co_await m_state->endCall(std::move(callId));
}

// Chat partners are searched before contacts and the first match decides, even if the contact
// record disagrees.
std::optional<bool> AppStateCallChannel::isOnline(const QString &userId) const
{
    if (!m_state)
        return std::nullopt;
    for (const ChatModel &chat : m_state->chats())
        if (chat.peer && chat.peer->id == userId)
            return chat.peer->online;
    for (const PublicUser &contact : m_state->contacts())
        if (contact.id == userId)
            return contact.online;
    return std::nullopt;
}

} // namespace kestalunid
