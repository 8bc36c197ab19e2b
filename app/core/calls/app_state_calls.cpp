// AppState: the call history, the ringing and the joined call, the call operations, and the
// call signals, sealed with the chat key where there is one and kept strictly in order both
// ways.

#include "base/api/path_segment.h"
#include "../app_state.h"
#include "e2ee/e2ee_payload.h"
#include "e2ee/e2ee_service.h"

#include <QMetaMethod>
#include <QUrl>
#include <QUuid>
#include <algorithm>

namespace kestalunid {

namespace {

// The result points into `call.participants`, so it is valid only while that call lives and its
// list stays unchanged. Null means the user is not in the call, which callers must check.
const CallParticipant *participantOf(const CallModel &call, const QString &userId)
{
    for (const CallParticipant &participant : call.participants)
        if (participant.userId == userId)
            return &participant;
    return nullptr;
}

Json signalFrame(const QString &callId, const QString &targetUserId, Json signal)
{
    Json frame = Json::object();
    frame["type"] = "call.signal";
    frame["callId"] = toStd(callId);
    frame["targetUserId"] = toStd(targetUserId);
    frame["signal"] = std::move(signal);
    return frame;
}

Json protectedSignal(const QString &clientId, const E2eePayload &payload)
{
    Json signal = Json::object();
    signal["type"] = "encrypted";
    signal["clientId"] = toStd(clientId);
    const Json sealed = payload.toJson(); // items() only refers to its object: keep it alive
    // The sealed fields lie flat beside `type` and `clientId`, because the receiving side hands
    // the whole signal object to `E2eePayload::fromJson`. They are written last, so a payload
    // field with either of those names would replace it.
    for (const auto &[key, value] : sealed.items())
        signal[key] = value;
    return signal;
}

} // namespace

// Keeps one entry per call id, newest first. A new call is prepended before the stable sort, so
// among equal `createdAt` values it stays ahead of the older entries. It ends with `notify()`, so
// callers set `m_activeCall` and `m_incomingCall` beforehand.
void AppState::_upsertCall(const CallModel &call)
{
    const auto existing = std::find_if(m_calls.begin(), m_calls.end(), [&](const CallModel &c) { return c.id == call.id; });
    if (existing != m_calls.end())
        *existing = call;
    else
        m_calls.prepend(call);
    std::stable_sort(m_calls.begin(), m_calls.end(), [](const CallModel &a, const CallModel &b) { return a.createdAt > b.createdAt; });
    notify();
}

// Rebuilds the history, the ringing call and the joined call from one answer. Nothing is touched
// until the answer has been read, so a request or a parse that throws leaves the previous state
// standing.
QCoro::Task<void> AppState::loadCalls()
{
    const Json answer = co_await request(QStringLiteral("GET"), QStringLiteral("/calls?limit=100"));
    m_calls = readRecordList<CallModel>(answer, "список звонков");
    m_incomingCall.reset();
    m_activeCall.reset();
    const QString me = currentUserId();
    for (const CallModel &call : m_calls) {
        if (call.finished())
            continue;
        const CallParticipant *mine = participantOf(call, me);
        if (!mine)
            continue;
        // The first match in the answer's order wins: with two unfinished calls inviting this
        // user, the earlier in the list becomes the ringing one. A joined and a ringing call can
        // be set side by side.
        if (mine->state == QLatin1String("joined") && !m_activeCall)
            m_activeCall = call;
        else if (mine->state == QLatin1String("invited") && !m_incomingCall)
            m_incomingCall = call;
    }
    notify();
}

QCoro::Task<CallModel> AppState::startCall(QString chatId, QString kind)
{
    Json body = Json::object();
    body["kind"] = toStd(kind);
    const Json answer = co_await request(QStringLiteral("POST"), QStringLiteral("/chats/") + pathSegment(chatId) + QStringLiteral("/calls"), body);
    const CallModel call = CallModel::fromJson(json::requireObject(answer, "звонок"));
    m_activeCall = call;
    _upsertCall(call);
    co_return CallModel(call);
}

// The ringing call is cleared only after the server's answer has been parsed, so a failed request
// leaves it ringing and the user can try again.
QCoro::Task<CallModel> AppState::answerCall(QString callId)
{
    const Json answer = co_await request(QStringLiteral("POST"), QStringLiteral("/calls/") + pathSegment(callId) + QStringLiteral("/answer"));
    const CallModel call = CallModel::fromJson(json::requireObject(answer, "звонок"));
    m_incomingCall.reset();
    m_activeCall = call;
    _upsertCall(call);
    co_return CallModel(call);
}

// Shared end of `declineCall` and `endCall`; `action` goes into the path as it is, so it must be a
// fixed word such as "decline" or "end".
QCoro::Task<void> AppState::finishCall(QString callId, QString action)
{
    const Json answer = co_await request(QStringLiteral("POST"), QStringLiteral("/calls/") + pathSegment(callId) + QLatin1Char('/') + action);
    const CallModel call = CallModel::fromJson(json::requireObject(answer, "звонок"));
    // The ids are compared after the await, since another call may have started ringing or been
    // joined while the request ran; that one must stay.
    if (m_incomingCall && m_incomingCall->id == callId)
        m_incomingCall.reset();
    if (m_activeCall && m_activeCall->id == callId)
        m_activeCall.reset();
    _upsertCall(call);
}

QCoro::Task<void> AppState::declineCall(QString callId)
{
    co_await finishCall(std::move(callId), QStringLiteral("decline"));
}

QCoro::Task<void> AppState::endCall(QString callId)
{
    co_await finishCall(std::move(callId), QStringLiteral("end"));
}

QCoro::Task<QList<Json>> AppState::loadIceServers()
{
    const Json answer = co_await request(QStringLiteral("GET"), QStringLiteral("/calls/ice"));
    json::requireObject(answer, "список серверов ICE");
    QList<Json> servers;
    // A missing or non-array `iceServers` gives an empty list rather than a failure, and entries
    // that are not objects are skipped.
    const auto list = answer.find("iceServers");
    if (list == answer.end() || !list->is_array())
        co_return servers;
    for (const Json &entry : *list)
        if (entry.is_object())
            servers.append(entry);
    co_return servers;
}

void AppState::_onCallEvent(const QString &type, const Json &event)
{
    if (type == QLatin1String("call.changed")) {
        // `self` is a parameter and not a capture: a coroutine copies its parameters into its
        // frame, while captures would die with this temporary lambda at the first suspension.
        // Nobody awaits the task, so failures have to be caught inside it.
        [](AppState *self) -> QCoro::Task<void> {
            try {
                co_await self->loadCalls();
            } catch (...) {
                // the next event or resynchronisation loads the calls again
            }
        }(this);
        return;
    }
    if (type == QLatin1String("call.signal")) {
        const auto callId = event.find("callId");
        const auto from = event.find("fromUserId");
        const auto signal = event.find("signal");
        // `_receiveProtectedCallSignal` reads these three fields later without checking that they
        // exist, so incomplete events are dropped before they enter the chain.
        if (callId == event.end() || !callId->is_string() || from == event.end() || !from->is_string()
            || signal == event.end() || !signal->is_object())
            return;
        // The event is captured by value because the job may run after this method has returned.
        // Opening a signal is asynchronous, and without the chain a quickly opened one could
        // overtake an earlier one.
        m_callSignalReceiveChain.append([this, event]() { return _receiveProtectedCallSignal(event); });
        return;
    }
    if (type != QLatin1String("call.started") && type != QLatin1String("call.updated"))
        return;
    const Json *object = json::objectOrNull(event, "call");
    if (!object)
        return;
    CallModel call;
    try {
        call = CallModel::fromJson(*object);
    } catch (const FormatError &) {
        return; // a malformed event changes nothing
    }
    const QString me = currentUserId();
    const CallParticipant *mine = participantOf(call, me);
    // _upsertCall notifies; the ringing and joined calls are settled first so one
    // notification carries the whole change.
    const bool over = call.finished() || (mine && (mine->state == QLatin1String("declined") || mine->state == QLatin1String("left")));
    // "Over" is judged for this user: in a group call that others continue, the state "left" still
    // clears the call here, while `_upsertCall` keeps it in the history.
    if (!over) {
        if (mine && mine->state == QLatin1String("joined")) {
            m_activeCall = call;
            if (m_incomingCall && m_incomingCall->id == call.id)
                m_incomingCall.reset();
        } else if (call.initiatedBy != me) {
            m_incomingCall = call; // a call this user started never rings here
        }
    } else {
        if (m_incomingCall && m_incomingCall->id == call.id)
            m_incomingCall.reset();
        if (m_activeCall && m_activeCall->id == call.id)
            m_activeCall.reset();
    }
    _upsertCall(call);
}

// Throws at once when there is no connection. Once the signal is queued, later failures no longer
// reach the caller; they show up in `m_lastError`.
void AppState::sendCallSignal(const QString &callId, const QString &targetUserId, const Json &signal)
{
    if (!realtimeReady())
        throw ApiFailure(QStringLiteral("Соединение для звонка потеряно."));
    m_callSignalSendChain.append([this, callId, targetUserId, signal]() {
        return _sendProtectedCallSignal(callId, targetUserId, signal);
    });
}

// Looks at the joined call, then the ringing one, then the history. `includeIncoming` only governs
// the separate `m_incomingCall` copy: with false, a ringing call that is also in `m_calls` is
// still found.
std::optional<CallModel> AppState::findCall(const QString &callId, bool includeIncoming) const
{
    if (m_activeCall && m_activeCall->id == callId)
        return m_activeCall;
    if (includeIncoming && m_incomingCall && m_incomingCall->id == callId)
        return m_incomingCall;
    for (const CallModel &call : m_calls)
        if (call.id == callId)
            return call;
    return std::nullopt;
}

QCoro::Task<void> AppState::_sendProtectedCallSignal(QString callId, QString targetUserId, Json signal)
{
    try {
        const std::optional<CallModel> call = findCall(callId, false);
        // The same id goes into the encryption and into the frame, because the receiver needs it
        // to open the payload.
        const QString clientId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        Json outgoing = signal;
        if (call) {
            const auto sealed = co_await e2ee().encryptText(call->chatId, currentUserId(), clientId,
                                                            QString::fromUtf8(dumpJson(signal)), requestOperation());
            if (sealed)
                outgoing = protectedSignal(clientId, *sealed);
        }
        // A throw from `encryptText` skips this line, so that signal is not sent at all and the
        // error is reported below.
        sendOrHoldCallSignalFrame(signalFrame(callId, targetUserId, std::move(outgoing)));
    } catch (...) {
        m_lastError = errorText(std::current_exception());
        notify();
    }
}

void AppState::sendOrHoldCallSignalFrame(const Json &frame)
{
    // Behind the held ones, so the peer sees offers, answers and candidates in order.
    if (m_heldCallSignalFrames.isEmpty() && _sendRealtimeFrame(frame))
        return;
    m_heldCallSignalFrames.append(frame);
    // The list may hold exactly the limit. One frame more drops the oldest, keeps the newest and
    // reports the loss.
    if (m_heldCallSignalFrames.size() <= kPendingCallSignalLimit)
        return;
    m_heldCallSignalFrames.removeFirst();
    m_lastError = QStringLiteral("Соединение для звонка потеряно.");
    notify();
}

void AppState::sendHeldCallSignals()
{
    while (!m_heldCallSignalFrames.isEmpty()) {
        // A frame is removed only after it was sent, so a failed attempt leaves it first in line
        // and the order intact.
        if (!_sendRealtimeFrame(m_heldCallSignalFrames.first()))
            return; // the channel went again: the rest waits for the next "ready"
        m_heldCallSignalFrames.removeFirst();
    }
}

QCoro::Task<void> AppState::_receiveProtectedCallSignal(Json event)
{
    Json signal = event["signal"];
    if (signal.value("type", Json()).is_string() && signal["type"].get<std::string>() == "encrypted") {
        // The ringing call counts here, since signals can arrive before the user has answered.
        const std::optional<CallModel> call = findCall(json::requireText(event, "callId"), true);
        if (!call)
            co_return;
        const auto opened = co_await e2ee().decryptText(call->chatId, json::requireText(event, "fromUserId"),
                                                        json::requireText(signal, "clientId"), E2eePayload::fromJson(signal),
                                                        requestOperation());
        if (!opened)
            co_return;
        // Listeners are given an object as the signal, as `_onCallEvent` demanded of the outer
        // one, so opened text that is anything else is dropped.
        const auto plain = parseJson(opened->toUtf8());
        if (!plain || !plain->is_object())
            co_return;
        signal = *plain;
    }
    event["signal"] = signal;
    // A signal emitted with no listener would be lost, so it is stored until
    // `takePendingCallSignals` collects it. Beyond the limit the oldest stored event goes, without
    // an error.
    if (isSignalConnected(QMetaMethod::fromSignal(&AppState::callSignals))) {
        Q_EMIT callSignals(event);
        co_return;
    }
    m_pendingCallSignals.append(event);
    if (m_pendingCallSignals.size() > kPendingCallSignalLimit)
        m_pendingCallSignals.removeFirst();
}

// Splits the stored events by call and keeps their order: from A1, B1, A2, asking for A returns
// A1, A2 and leaves B1. The returned events are removed, so a second request for A gives an empty
// list until more arrive.
QList<Json> AppState::takePendingCallSignals(const QString &callId)
{
    QList<Json> taken;
    QList<Json> kept;
    for (const Json &event : std::as_const(m_pendingCallSignals)) {
        const auto id = event.find("callId");
        if (id != event.end() && id->is_string() && fromStd(id->get<std::string>()) == callId)
            taken.append(event);
        else
            kept.append(event);
    }
    m_pendingCallSignals = kept;
    return taken;
}

} // namespace kestalunid
